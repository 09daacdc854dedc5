#include <wx/log.h>

#include <cstdlib>

#include "exchange/wxPVM.h"
#include "search/Reply.h"
#include "search/Szukacz.h"

namespace {

// The exit status of a worker whose coordinator is gone.
constexpr int kLostCoordinatorStatus = 3;

// A worker without its coordinator has no one to report to: it leaves at once
// rather than search for nobody or wait for ever.
[[noreturn]] void LeaveWithoutCoordinator(const wxString& why) {
    wxLogError("szukacz lost its coordinator: %s; leaving the virtual machine", why);
    wxLog::FlushActive();
    wxPVM::Exit();
    std::exit(kLostCoordinatorStatus);
}

}  // namespace

void Szukacz::kontrola() {
    // The records are put together in a buffer kept for the purpose, and go
    // into the report stream in one write rather than a call per integer.
    report.clear();
    naj.save(report);
    best.save(report);
    report.writeTo(out);
    const int parent = link.parent();
    if (parent < 0) LeaveWithoutCoordinator(wxPVM::ErrorText(parent));
    // Asked before the report leaves, so that the parent's end cannot slip
    // between the report and the wait for the reply.
    int status = link.watch(parent);
    if (status < 0)
        LeaveWithoutCoordinator(
            wxString::Format("cannot watch task t%x (%s)", parent, wxPVM::ErrorText(status)));
    int tid = parent;
    int tag = 0;
    status = out.flush(tid, tag);
    if (status < 0)
        LeaveWithoutCoordinator(wxString::Format("the report to task t%x could not be sent (%s)",
                                                 parent, wxPVM::ErrorText(status)));
    tag = -1;
    status = in.fill(tid, tag);
    if (status == wxPVM::NoTask)
        LeaveWithoutCoordinator(wxString::Format("task t%x ended", parent));
    wxString refused;
    if (status == wxPVM::BadMsg)
        refused = wxPVM::ErrorText(status);
    else if (status < 0)
        LeaveWithoutCoordinator(wxString::Format("no reply could be received from task t%x (%s)",
                                                 parent, wxPVM::ErrorText(status)));
    else if (AdoptReply(in, naj, best, refused))
        return;
    // The coordinator is there but said something wrong: keep searching on
    // what this worker has, and report again at the end of the period.
    wxLogWarning("reply from task t%x refused: %s; elite list and best tour kept", parent, refused);
}
