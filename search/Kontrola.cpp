#include "search/Szukacz.h"

void Szukacz::kontrola() {
    naj.save(out);
    best.save(out);
    int tid = wxPVM::Parent();
    int tag = 0;
    out.flush(tid, tag);
    tag = -1;
    in.fill(tid, tag);
    naj.load(in);
    best.load(in);
}
