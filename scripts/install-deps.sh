#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Idempotent: runs apt-get (and its update) only when a package is missing.
set -euo pipefail

packages=(
  cmake g++ make ninja-build ccache pkg-config
  # .ci/run and the checks it runs (scripts/check-changed-units.py asks git what the change is)
  python3 git
  # the linker the build uses where present (links in a fraction of the default one's time)
  lld
  clang libclang-rt-14-dev
  # llvm-symbolizer: the sanitizers' reports name function, file and line
  llvm
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6opengl6-dev
  googletest libgtest-dev libgmock-dev
  libpng-dev libjpeg-dev libtiff-dev zlib1g-dev libgif-dev
  sqlite3 libsqlite3-dev
  fonts-dejavu-core xvfb xauth
  # the faces whose widths stand in for the common sans, serif and monospace fonts (DejaVu takes the rest),
  # of either major version (Debian 12's is 1.07, later ones' 2.x, as fonts-liberation2 beside it);
  # cmake/test-fonts.conf pins them and DejaVu for the tests; both versions, as a desktop with the
  # office suite has them (the tests pass with either alone as well)
  fonts-liberation fonts-liberation2
  # the journeys' keyboard is checked against X's own key events of each layout: X's keyboard
  # tables and a tool that types through X
  xkb-data xdotool
  poppler-utils
  # the round-trip tests read plotwell's PostScript back through its text extraction
  ghostscript fonts-urw-base35
  # the other renderer drawport's pictures are compared with (its draw program, without a window)
  libreoffice-draw-nogui
  libfreexl-dev
  # a picture written before the toolkit's graphical part starts measures its texts from the font files
  libfontconfig-dev libfreetype-dev
  locales
  # the desktop's standard opener (xdg-open): the HTML reports open in the user's web browser
  xdg-utils
  # scripts/function-sizes.py, the check of the functions' and sources' sizes
  universal-ctags
  # the judge of rowsift's expression tests and the peer of its benchmark
  mawk
  # the judge of how rowsift reads a data field as a number inside an expression
  gawk
)
# Beside these the scripts and tests call only tools of Debian's essential packages (coreutils,
# util-linux's setsid and taskset, bsdutils' renice, libc-bin's localedef, dpkg-query, apt-get).

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
