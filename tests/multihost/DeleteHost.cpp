// tabu48_delete_host NAME: takes a host out of the running virtual machine (pvm_delhosts), the
// way an operator would with the console's "delete", which cannot be scripted while the run
// goes. Joins the daemon of $PVM_TMP. Prints "deleted NAME" or one line saying why not.

#include <pvm3.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tabu48_delete_host NAME\n");
        return 2;
    }
    pvm_setopt(PvmAutoErr, 0);
    if (pvm_mytid() < 0) {
        std::fprintf(stderr, "tabu48_delete_host: no daemon to join\n");
        return 1;
    }
    int info = 0;
    const int done = pvm_delhosts(&argv[1], 1, &info);
    pvm_exit();
    if (done != 1) {
        std::fprintf(stderr, "tabu48_delete_host: cannot delete %s (PVM error %d)\n", argv[1],
                     done < 0 ? done : info);
        return 1;
    }
    std::printf("deleted %s\n", argv[1]);
    return 0;
}
