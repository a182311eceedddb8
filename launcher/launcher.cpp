// SPDX-License-Identifier: MIT
// launcher: run ./launch.sh with /bin/sh from the directory that holds this executable.
//
// The kernel's /proc/self/exe names the executable file itself with every symbolic link
// resolved, so argument zero, PATH and the caller's working directory play no part. Any
// failure returns 1 and prints nothing; on success the process becomes the shell.
#include <libgen.h>
#include <unistd.h>

int main()
{
    char path[4096];
    // Read one byte less than the buffer holds: a read that fills the whole allowance may have
    // been cut short, and the unsigned comparison turns the -1 of a failed read into a huge count.
    const auto length = static_cast<size_t>(readlink("/proc/self/exe", path, sizeof path - 1));
    if (length > sizeof path - 2)
        return 1;
    path[length] = '\0';
    if (chdir(dirname(path)) != 0)
        return 1;
    // The directory never reaches a command line: the shell is only given a relative name.
    execl("/bin/sh", "sh", "./launch.sh", static_cast<char *>(nullptr));
    return 1;
}
