#include "search/Reply.h"

#include "exchange/Encoding.h"
#include "exchange/Payload.h"
#include "search/Naj.h"
#include "search/Perm.h"

bool AdoptReply(wxPVM::InStream& in, Naj& naj, Perm& best, wxString& error) {
    if (!CheckPayload(in.data(), static_cast<size_t>(in.size()), error)) return false;
    // The records are read in place from the received bytes, not through the
    // stream an integer at a time: the same reads, at a fraction of the cost.
    IntReader records(in.data(), static_cast<size_t>(in.size()));
    naj.load(records);
    best.load(records);
    return true;
}
