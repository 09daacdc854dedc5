#include "search/Reply.h"

#include "exchange/Payload.h"
#include "search/Naj.h"
#include "search/Perm.h"

bool AdoptReply(wxPVM::InStream& in, Naj& naj, Perm& best, wxString& error) {
    Payload checked;
    if (!DecodePayload(in.data(), static_cast<size_t>(in.size()), checked, error)) return false;
    naj.load(in);
    best.load(in);
    return true;
}
