#include "output/ResultsFolder.h"

#include <wx/filename.h>

namespace coordinator {

std::string EarlierResultIn(const std::string& dir) {
    for (const char* name : {"run.json", "best.tour", "runs.csv"}) {
        if (wxFileName::FileExists(wxFileName(wxString::FromUTF8(dir), name).GetFullPath()))
            return name;
    }
    return "";
}

}  // namespace coordinator
