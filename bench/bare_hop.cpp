// SPDX-License-Identifier: MIT
// The floor of any launcher: a static executable that does nothing but hand its process to
// /bin/sh with ./launch.sh. It must be started from the script's directory.
#include <unistd.h>

int main()
{
    execl("/bin/sh", "sh", "./launch.sh", static_cast<char *>(nullptr));
    return 1;
}
