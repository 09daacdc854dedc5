#pragma once

#include <wx/dynarray.h>

#include <string>

namespace coordinator {

// Writes a TSPLIB tour file: NAME : <name>, COMMENT : Length = <cost, "%.0f">, TYPE : TOUR,
// DIMENSION : N, TOUR_SECTION, node 1 (city 0) first then the N - 1 others as nodes (city + 1), -1,
// EOF. Atomic: written to a temporary file in the same folder and renamed over path, so a reader
// never sees half a file. Returns false and sets error to one line naming the path and the reason
// on failure, also when order is not a visiting order of 1..N-1 or cost is not finite (N:
// Cities()). Line breaks in name become spaces, so that they cannot end the NAME line early.
bool WriteTourFile(const std::string& path, const std::string& name, const wxArrayInt& order,
                   double cost, std::string& error);

// Replaces the file at path by contents in one rename: the temporary file is created beside path
// (rename is only atomic within one file system) and removed again on any failure. A reader sees
// either the old file or the whole new one, never a part and never no file. The new file gets the
// default permissions under the process's umask. On failure returns false and sets error to
// "<path>: cannot write: <reason>".
bool WriteFileAtomically(const std::string& path, const std::string& contents, std::string& error);

}  // namespace coordinator
