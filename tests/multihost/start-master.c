/*
 * Starts a master pvmd exactly the way the coordinator does, through
 * pvm_start_pvmd(), so the multi-host test proves that call's argv and not
 * just the console's.  Prints one "key value..." line per fact for the test
 * script to read.
 *
 *   start-master [--expect N] [--addhosts ADDR...] [--halt] -- PVMD_ARG...
 *
 *   --expect N     poll pvm_config() until N hosts are in (10 s at most)
 *   --addhosts     afterwards pvm_addhosts() these names, print each info
 *   --halt         pvm_halt() at the end instead of leaving the VM running
 */
#include <pvm3.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <unistd.h>

static double now(void) {
    struct timeval tv;
    gettimeofday(&tv, NULL);
    return tv.tv_sec + tv.tv_usec / 1e6;
}

static const char *errname(int code) {
    switch (code) {
        case PvmOk:
            return "PvmOk";
        case PvmBadParam:
            return "PvmBadParam";
        case PvmNoHost:
            return "PvmNoHost";
        case PvmSysErr:
            return "PvmSysErr";
        case PvmHostFail:
            return "PvmHostFail";
        case PvmDSysErr:
            return "PvmDSysErr";
        case PvmDupHost:
            return "PvmDupHost";
        case PvmCantStart:
            return "PvmCantStart";
        case PvmAlready:
            return "PvmAlready";
        case PvmIPLoopback:
            return "PvmIPLoopback";
        default:
            return code > 0 ? "positive" : "other";
    }
}

static void usage(void) {
    fprintf(stderr,
            "usage: start-master [--expect N] [--addhosts ADDR...] [--halt] -- PVMD_ARG...\n");
    exit(2);
}

int main(int argc, char **argv) {
    int expect = 0, halt = 0, i = 1;
    char **add = NULL;
    int nadd = 0;
    for (; i < argc && strcmp(argv[i], "--") != 0; i++) {
        if (strcmp(argv[i], "--expect") == 0 && i + 1 < argc) {
            expect = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--halt") == 0) {
            halt = 1;
        } else if (strcmp(argv[i], "--addhosts") == 0) {
            add = &argv[i + 1];
            while (i + 1 < argc && strncmp(argv[i + 1], "--", 2) != 0) {
                i++;
                nadd++;
            }
        } else {
            usage();
        }
    }
    if (i >= argc) usage();
    char **dargv = &argv[i + 1];
    int dargc = argc - i - 1;

    /* pvm_halt() signals every task, this one included; the test wants the
       report lines, not to die before printing them. */
    signal(SIGTERM, SIG_IGN);
    pvm_setopt(PvmAutoErr, 0);

    double t0 = now();
    int rc = pvm_start_pvmd(dargc, dargc ? dargv : NULL, 1);
    double t1 = now();
    printf("start %d %s %.3f\n", rc, errname(rc), t1 - t0);
    fflush(stdout);
    if (rc < 0 && rc != PvmDupHost) return 1;

    int nhost = 0, narch = 0;
    struct pvmhostinfo *hp = NULL;
    double deadline = t0 + 10.0;
    for (;;) {
        if (pvm_config(&nhost, &narch, &hp) < 0) {
            printf("config failed\n");
            return 1;
        }
        if (expect == 0 || nhost >= expect || now() > deadline) break;
        usleep(10000);
    }
    printf("hosts %d %.3f\n", nhost, now() - t0);
    for (int h = 0; h < nhost; h++) printf("host %s %x\n", hp[h].hi_name, hp[h].hi_tid);
    fflush(stdout);

    if (nadd > 0) {
        int *infos = calloc((size_t)nadd, sizeof *infos);
        double a0 = now();
        int added = pvm_addhosts(add, nadd, infos);
        printf("addhosts %d %s %.3f\n", added, errname(added), now() - a0);
        for (int h = 0; h < nadd; h++)
            printf("addinfo %s %d %s\n", add[h], infos[h], errname(infos[h]));
        free(infos);
        fflush(stdout);
    }

    if (halt) {
        pvm_halt();
    } else {
        pvm_exit();
    }
    return 0;
}
