// Runs the real sparsolve program for the command-line tests: in a test's own
// directory, standard input closed off, both output streams captured.
#pragma once

#include "driver/TempDir.h"

#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace cli_test {

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct ProgramRun {
    int status = -1; // exit status, 128 + signal, or -1 when it could not start
    int signal = 0;  // the signal that ended the program, 0 when it exited
    std::string out;
    std::string err;
};

// Starts sparsolve in dir, its outputs going to dir's stdout.txt and stderr.txt;
// 0 when it could not start. With ownGroup it leads a process group of its own, as a
// shell's foreground job does.
inline pid_t startSparsolve(const std::vector<std::string>& args, const TempDir& dir, bool ownGroup = false) {
    const std::string outPath = dir.path("stdout.txt"), errPath = dir.path("stderr.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, dir.dir().c_str());
    std::vector<std::string> words{SPARSOLVE_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (ownGroup) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, SPARSOLVE_PATH, &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : 0;
}

// What a run started by startSparsolve left, once it ended with wait status wstatus.
inline ProgramRun finishedRun(int wstatus, const TempDir& dir) {
    ProgramRun run;
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    run.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    run.out = slurp(dir.path("stdout.txt"));
    run.err = slurp(dir.path("stderr.txt"));
    return run;
}

inline ProgramRun runSparsolve(const std::vector<std::string>& args, const TempDir& dir) {
    const pid_t pid = startSparsolve(args, dir);
    if (pid == 0) return {};
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    return finishedRun(wstatus, dir);
}

} // namespace cli_test
