#pragma once
// Fake Quartus command-line tools for tests of the host script: each logs
// its arguments, one line per call, to calls.txt two folders up (the
// project root, as the script runs in build/quartus), and quartus_cpf
// leaves the files it is asked to write.

#include <filesystem>
#include <fstream>
#include <string>

namespace quarnel::test {

inline void writeFakeQuartusTools(const std::filesystem::path& bin) {
  namespace fs = std::filesystem;
  fs::create_directories(bin);
  for (auto name : {"quartus_map", "quartus_fit", "quartus_sta", "quartus_asm", "quartus_cpf"}) {
    auto path = bin / name;
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\" >> ../../calls.txt; done\n"
                           "echo >> ../../calls.txt\n"
                           "case \"$1\" in -c|-o) ;; *) exit 0;; esac\n"
                           "for a in \"$@\"; do case \"$a\" in *.sof) ;; output/*|../*) : > \"$a\";; esac; done\n";
    fs::permissions(path, fs::perms::owner_all);
  }
}

}  // namespace quarnel::test
