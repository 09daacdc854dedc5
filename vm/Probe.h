#pragma once

// What tabu48-probe tells tabu48 about the host it runs on. tabu48 starts one probe on every
// other host before the run, as
//
//     tabu48-probe WORKER INSTANCE [RELAY]
//
// WORKER is the worker's path as it will be spawned there ("-": not checked, e.g. when the
// daemon looks it up in ep= folders), INSTANCE the instance file the workers will read ("-":
// the built-in one), RELAY the relay program as it will be spawned there ("-" or absent: not
// checked). The probe answers its parent with one message of tag kProbeTag, packed
// with PVM's default (XDR) encoding:
//
//     int    kProbeVersion
//     int    processors online
//     string host name
//     int    worker check:   0 an executable file, kNotChecked, kWorkerIsCoordinator or
//                            kWorkerIsRelay, else the errno of the check
//     int    instance check: 0 read whole, kNotChecked, else the errno of the read
//     string ContentDigest of the instance file ("" unless read)
//     int    relay check:    as the worker's (absent from an older probe: not checked)

#include <cstdint>
#include <cstdio>
#include <string>

namespace coordinator {

constexpr int kProbeTag = 3;
constexpr int kProbeVersion = 1;
constexpr int kNotChecked = -1;
constexpr const char* kProbeProgram = "tabu48-probe";
// The worker is one of tabu48's own programs (the same file as the one beside the probe, or as the
// relay it was given): spawned as a worker, tabu48 would start runs of its own.
constexpr int kWorkerIsCoordinator = -2;
constexpr int kWorkerIsRelay = -3;
constexpr const char* kCoordinatorProgram = "tabu48";

// Size and FNV-1a hash of a file's bytes: two hosts with the same digest hold the same instance.
inline std::string ContentDigest(const std::string& bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%zu:%016llx", bytes.size(),
                  static_cast<unsigned long long>(hash));
    return text;
}

}  // namespace coordinator
