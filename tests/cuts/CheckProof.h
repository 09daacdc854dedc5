#pragma once

// What scripts/check-proof, which shares no code with the program, says of a certificate and the
// instance file beside it.

#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tsp/CostMatrix.h"

namespace coordinator_test {

struct Verdict {
    int status;
    std::string output;
};

// Runs the checker on `arguments` (paths, quoted by the caller where needed).
inline Verdict RunCheckProof(const std::string& arguments) {
    const std::string command =
        "python3 " TABU48_SOURCE_DIR "/scripts/check-proof " + arguments + " 2>&1";
    Verdict verdict{-1, ""};
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe)) verdict.output += buffer;
        const int status = pclose(pipe);
        verdict.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return verdict;
}

// The checker on a certificate's text beside an instance file's text.
inline Verdict CheckProofText(const std::string& proof, const std::string& instance) {
    static int count = 0;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("tabu48-proof-" + std::to_string(getpid()) + "-" + std::to_string(count++));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "proof.json", std::ios::binary) << proof;
    std::ofstream(dir / "instance.tsp", std::ios::binary) << instance;
    const Verdict verdict =
        RunCheckProof((dir / "proof.json").string() + " " + (dir / "instance.tsp").string());
    std::filesystem::remove_all(dir);
    return verdict;
}

// A matrix as an instance file: every weight written so that it reads back as the same double.
inline std::string InstanceText(const coordinator::CostMatrix& m) {
    std::string text = "NAME : matrix\nTYPE : TSP\nDIMENSION : " + std::to_string(m.Size()) +
                       "\nEDGE_WEIGHT_TYPE : EXPLICIT\nEDGE_WEIGHT_FORMAT : FULL_MATRIX\n"
                       "EDGE_WEIGHT_SECTION\n";
    for (int i = 0; i < m.Size(); ++i) {
        for (int j = 0; j < m.Size(); ++j) {
            char number[64];
            const auto end = std::to_chars(number, number + sizeof number, m(i, j)).ptr;
            text += std::string(number, end) + (j + 1 < m.Size() ? " " : "\n");
        }
    }
    return text + "EOF\n";
}

}  // namespace coordinator_test
