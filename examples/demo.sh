#!/bin/sh
# SPDX-License-Identifier: MIT
# Deploys a built launcher beside examples/hello/launch.sh and starts it as a user might: through
# a symbolic link in another directory, from yet another working directory, with arguments that
# it drops. The script's report shows where it really ran.
set -eu
if [ $# -ne 2 ]; then
    echo "usage: demo.sh LAUNCHER WORKDIR" >&2
    exit 2
fi
launcher=$1
work=$2
if [ ! -f "$launcher" ] || [ ! -x "$launcher" ]; then
    echo "demo.sh: no executable launcher at '$launcher'" >&2
    exit 2
fi
examples=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work/hello" "$work/elsewhere" "$work/caller"
cp "$examples/hello/launch.sh" "$work/hello/launch.sh"
cp "$launcher" "$work/hello/launcher"
ln -sfn ../hello/launcher "$work/elsewhere/hello"
cd "$work/caller"
echo "\$ cd $work/caller && ../elsewhere/hello one two three"
../elsewhere/hello one two three
