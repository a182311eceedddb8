# SPDX-License-Identifier: MIT
# The app itself: it finds its data by a relative path, because the launcher starts it in the
# directory it was installed to.
printf '%s from %s\n' "$(cat ./greeting.txt)" "$(pwd -P)"
