#pragma once

#include <wx/string.h>

#include "exchange/wxPVM.h"

class Naj;
class Perm;

// Adopts the coordinator's reply waiting in in: the elite list and the best
// tour are replaced by the records it carries, read from the received bytes
// (Naj::load and Perm::load, with the draws their scratch tours make). The
// payload is checked whole first (CheckPayload); a faulty one is refused with
// error saying why, and naj and best stay as they were, with nothing drawn.
bool AdoptReply(wxPVM::InStream& in, Naj& naj, Perm& best, wxString& error);
