# SPDX-License-Identifier: MIT
# A sample deployment: the launcher that lies beside this file runs it with /bin/sh.
echo "launch.sh runs in: $(pwd)"
echo "arguments it received: $#"
echo "HOME it received: ${HOME-(not set)}"
echo "files beside it:" $(ls)
