#pragma once

#include <wx/cmdline.h>

namespace coordinator {

// The options of tabu48 as wxCmdLineParser reads them, with the help text of each; the list ends
// with a wxCMD_LINE_NONE entry.
extern const wxCmdLineEntryDesc kCommandLine[];

}  // namespace coordinator
