#!/usr/bin/env bash
# The IDE as its users get it (run by CTest, see CMakeLists.txt here):
#   sdk_test.sh installed <build> <package folder> <example> <cmake> <generator> <make program>
#                         <c++ compiler> <build type> <c++ flags> <shared linker flags>
#     installs the build into a scratch prefix and moves the tree elsewhere; its hostide, started
#     from a fresh account, loads the installed expert and samples; the example, built against
#     the moved SDK, loads in that hostide with its components.
#   sdk_test.sh deb <build> <package folder> <cpack>
#     makes the Debian package; its dependencies are read from the binaries, its files lie under
#     /usr, its desktop entry is valid; extracted, its hostide starts from a fresh account.
# The package folder is where the install puts the IDE's packages, below its prefix.
set -euo pipefail

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export QT_QPA_PLATFORM=offscreen

fail() {
  echo "sdk_test.sh: $*" >&2
  exit 1
}

# Runs a command quietly; on failure shows what it said and fails with the message.
quietly() {
  local message=$1 log
  shift
  log=$(mktemp -p "$scratch")
  "$@" >"$log" 2>&1 || { cat "$log" >&2; fail "$message"; }
}

# Runs hostide with a settings folder of its own, as a fresh account; its standard error goes to
# $scratch/<account>.err. Usage: as_new_user <account> <hostide> <argument>...
as_new_user() {
  local account=$1
  shift
  mkdir -p "$scratch/$account"
  XDG_CONFIG_HOME="$scratch/$account" "$@" 2>"$scratch/$account.err" ||
    { cat "$scratch/$account.err" >&2; fail "$* failed"; }
}

# The lines of one package's branch in an exported tree.
package_branch() {
  awk -v name="$1" '$0 == name { inside = 1; print; next } /^[^ ]/ { inside = 0 } inside' "$2"
}

# Fails unless the package's branch in the tree has each of the lines, exactly.
expect_branch() {
  local tree=$1 package=$2 branch line
  shift 2
  branch=$(package_branch "$package" "$tree")
  [ -n "$branch" ] || fail "$tree has no package $package"
  for line in "$@"; do
    grep -qxF -- "$line" <<<"$branch" || fail "$package in $tree has no line \"$line\":
$branch"
  done
}

# hostide draws the package graph with the graph library of its own installation, which it
# opens only then. Usage: expect_graph <account> <hostide> <file.svg>
expect_graph() {
  as_new_user "$1" "$2" --export-graph "$3"
  grep -q '<svg' "$3" || fail "$3 is no SVG"
  grep -q 'QVRVorizevUzuvidXE102' "$3" || fail "$3 lacks the expert's package"
}

# Every package file the tree names lies below root, so nothing of the build was loaded.
expect_files_below() {
  local tree=$1 root=$2 outside
  outside=$(grep -E '^    (Symbol)?FileName: .' "$tree" | grep -vF ": $root/" || true)
  [ -z "$outside" ] || fail "$tree names files outside $root:
$outside"
}

installed() {
  local build=$1 folder=$2 example=$3 cmake=$4 generator=$5 make=$6 cxx=$7 type=$8 flags=$9
  local link=${10} prefix=$scratch/prefix moved=$scratch/elsewhere/hearth
  quietly "cmake --install failed" "$cmake" --install "$build" --prefix "$prefix"
  mkdir -p "$(dirname "$moved")"
  mv "$prefix" "$moved"

  # A first start: nothing is kept yet, so the installed packages come from the install.
  as_new_user fresh "$moved/bin/hostide" --quit-after-start
  as_new_user fresh "$moved/bin/hostide" --export-tree "$scratch/installed.txt"
  expect_files_below "$scratch/installed.txt" "$moved"
  expect_branch "$scratch/installed.txt" QVRVorizevUzuvidXE102 \
    "    FileName: $moved/$folder/QVRVorizevUzuvidXE102.bpl" "    Loaded: True"
  expect_branch "$scratch/installed.txt" CwbDataDcl250 \
    "    FileName: $moved/$folder/CwbDataDcl250.bpl" "    Loaded: True" "    TCwbConnection"
  expect_branch "$scratch/installed.txt" CwbCoreDcl250 \
    "    FileName: $moved/$folder/packages/CwbCoreDcl250.bpl" "    Loaded: True"
  expect_branch "$scratch/installed.txt" rtl250 "    FileName: $moved/$folder/rtl250.bpl"
  expect_graph fresh "$moved/bin/hostide" "$scratch/installed.svg"
  quietly "the installed desktop entry is not valid" \
    desktop-file-validate "$moved/share/applications/hostide.desktop"

  # A package author's project, against the SDK where it now is.
  local out=$scratch/mywidgets
  quietly "the example does not configure against the installed SDK" \
    "$cmake" -S "$example" -B "$out" -G "$generator" -DCMAKE_MAKE_PROGRAM="$make" \
    -DCMAKE_PREFIX_PATH="$moved" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE="$type" \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$link" \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  quietly "the example does not build against the installed SDK" "$cmake" --build "$out"

  as_new_user example "$moved/bin/hostide" --package-dir "$moved/$folder" \
    --package-dir "$out" --export-tree "$scratch/example.txt"
  # A problem with a package names it in the start-up report.
  if grep -qF -e MyWidgets -e "$out" "$scratch/example.err"; then
    cat "$scratch/example.err" >&2
    fail "hostide reported a problem with the example's packages"
  fi
  expect_branch "$scratch/example.txt" MyWidgetsDcl250 \
    "    FileName: $out/MyWidgetsDcl250.bpl" "    Loaded: True" \
    "  Components" "    TMyDial" "    TMyMeter" "      MyWidgetsRtl250"
  expect_branch "$scratch/example.txt" MyWidgetsRtl250 \
    "    FileName: $out/MyWidgetsRtl250.bpl" "    Loaded: True" "      MyWidgetsDcl250"
}

deb() {
  local build=$1 folder=$2 cpack=$3
  cd "$build"
  quietly "cpack -G DEB failed" "$cpack" -G DEB -B "$scratch/cpack"
  local debs=("$scratch"/cpack/*.deb)
  if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    fail "cpack made no single .deb: ${debs[*]}"
  fi
  local deb=${debs[0]}

  # Nothing in the build names these: dpkg-shlibdeps found them in the binaries.
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  for package in libqt6widgets6 libgvc6 libelf1 libpcre2-16-0; do
    [[ ", $depends," == *", $package"[\ ,]* ]] ||
      fail "the package does not depend on $package: $depends"
  done
  local files outside
  files=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
  outside=$(grep -v '^\./usr/' <<<"$files" | grep -vx '\./' || true)
  [ -z "$outside" ] || fail "the package has files outside /usr: $outside"
  for file in ./usr/bin/hostide "./usr/$folder/bplcheck" \
    "./usr/$folder/QVRVorizevUzuvidXE102.bpl" "./usr/$folder/libhearthgraphviz.so" \
    ./usr/share/applications/hostide.desktop \
    ./usr/share/icons/hicolor/scalable/apps/hostide.svg \
    ./usr/lib/cmake/HearthSDK/HearthSDKConfig.cmake ./usr/include/hearth/host/ToolsAPI.hpp; do
    grep -qxF "$file" <<<"$files" || fail "the package has no $file"
  done

  local root=$scratch/extracted
  dpkg-deb -x "$deb" "$root"
  quietly "the package's desktop entry is not valid" \
    desktop-file-validate "$root/usr/share/applications/hostide.desktop"
  grep -qx 'Icon=hostide' "$root/usr/share/applications/hostide.desktop" ||
    fail "the desktop entry names another icon"
  as_new_user deb "$root/usr/bin/hostide" --export-tree "$scratch/deb.txt"
  expect_files_below "$scratch/deb.txt" "$root/usr"
  expect_graph deb "$root/usr/bin/hostide" "$scratch/deb.svg"
  expect_branch "$scratch/deb.txt" QVRVorizevUzuvidXE102 \
    "    FileName: $root/usr/$folder/QVRVorizevUzuvidXE102.bpl" "    Loaded: True"
}

mode=$1
shift
case $mode in
  installed) installed "$@" ;;
  deb) deb "$@" ;;
  *) fail "unknown mode $mode" ;;
esac
