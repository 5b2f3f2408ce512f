# SPDX-License-Identifier: MIT
# The host's side of the tiers that boot a test machine (sourced, not run):
# the Debian kernel, the initramfs around a guest script (which sources
# guest_lib.sh and scripts/steps.sh, copied in), the boot, and the judge of
# the result lines the guest prints on its console, since qemu's own exit
# status says nothing about the guest.
#
# Expects from the caller, which sources scripts/lib.sh first: TIER, BUILD
# (its build directory) and HELPERS (where its helper project is built);
# VM_HELPERS too when vm-init and the other helpers of tests/vm are built
# elsewhere.

# The initramfs's tree, the initramfs, and what the guest said on its console.
STAGE=$BUILD/vm-root
INITRAMFS=$BUILD/vm-initramfs.cpio
CONSOLE_LOG=$BUILD/vm-console.log
VM_HELPERS=${VM_HELPERS:-$HELPERS}
# Where the Debian kernels are unpacked, and the guest's whole time.
VM_CACHE=$KVT7_CACHE/vm
VM_TIMEOUT=${KVT7_VM_TIMEOUT:-420}
# Software emulation by default: the whole run takes well under a minute,
# and a /dev/kvm that is there does not always work (nested machines hang
# before the kernel prints anything). KVT7_VM_ACCEL=kvm where it does.
VM_ACCEL=${KVT7_VM_ACCEL:-tcg}
# More qemu options, for a tier that wants them.
QEMU_OPTIONS=()
# What the guest loads: the HID stack (hidraw is built into hid), then the
# USB route's host and gadget sides.
HID_MODULES="hid_generic uhid"
USB_MODULES="configfs dummy_hcd libcomposite usb_f_hid usbhid"
# Four UDCs: four gadgets at once, for the scenarios with up to four devices.
declare -A MODULE_PARAMETERS=([dummy_hcd.ko]="num=4")

# The kernel that boots, set by find_kernel: its unpacked package, its version.
KERNEL_TREE="" KERNEL_VERSION=""

# --- The kernel -----------------------------------------------------------------

# The kernel package that Debian's linux-image-amd64 names today.
kernel_package() {
    apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-/ { print $2; exit }'
}

# Downloads and unpacks package into the cache, with a modules.dep of its
# own (the package ships none). Older kernels are dropped.
unpack_kernel() {
    local package=$1 tree=$VM_CACHE/$1 deb
    [ -f "$tree/.unpacked" ] && return 0
    [ "$(id -u)" -eq 0 ] || return 1
    say "$TIER: fetching $package"
    mkdir -p "$VM_CACHE" || return 1
    (cd "$VM_CACHE" && apt-get download -qq -o APT::Sandbox::User=root "$package" >&2) || return 1
    deb=$(ls -t "$VM_CACHE/${package}"_*.deb | head -1)
    rm -rf "$tree.partial" &&
        dpkg-deb -x "$deb" "$tree.partial" &&
        depmod -b "$tree.partial" "${package#linux-image-}" &&
        touch "$tree.partial/.unpacked" &&
        mv "$tree.partial" "$tree" || return 1
    find "$VM_CACHE" -mindepth 1 -maxdepth 1 ! -name "$package" ! -name "${package}_*.deb" -exec rm -rf {} +
}

cached_kernel() {
    local marker
    marker=$(ls -t "$VM_CACHE"/*/.unpacked 2>/dev/null | head -1)
    [ -n "$marker" ] && basename "$(dirname "$marker")"
}

# Sets KERNEL_TREE and KERNEL_VERSION: today's kernel, or the one cached
# when today's cannot be fetched.
find_kernel() {
    local package
    package=$(kernel_package)
    if [ -z "$package" ] || ! unpack_kernel "$package"; then
        # The package lists may be missing or stale: once more after an update.
        apt_update_once && package=$(kernel_package)
        if [ -z "$package" ] || ! unpack_kernel "$package"; then package=$(cached_kernel); fi
    fi
    [ -n "$package" ] && [ -f "$VM_CACHE/$package/.unpacked" ] || return 1
    KERNEL_TREE=$VM_CACHE/$package
    KERNEL_VERSION=${package#linux-image-}
}

# What every such tier needs before it can build: exits 77 without it.
require_machine() {
    ensure_packages qemu-system-x86 busybox-static cpio kmod ||
        skip "qemu, busybox, cpio or kmod cannot be installed (not root?)"
    find_kernel || skip "no Debian kernel package can be fetched or found in $VM_CACHE"
    ensure_build_tools || skip "the build tools cannot be installed"
}

# The module files for the named modules and all they need, in load order,
# less those whose names the file $1 lists.
module_order() {
    local loaded=$1
    shift
    local module
    for module in "$@"; do
        modprobe -d "$KERNEL_TREE" -S "$KERNEL_VERSION" --show-depends "$module" || return 1
    done | awk '$1 == "insmod" { print $2 }' | awk '!seen[$0]++' | while read -r path; do
        grep -qx "$(basename "$path")" "$loaded" 2>/dev/null || echo "$path"
    done
}

# --- A Debian root -----------------------------------------------------------------

DEBIAN_SUITE=bookworm

# The mirror this machine's apt uses for the suite.
debian_mirror() {
    apt-cache policy 2>/dev/null | awk -v suite="$DEBIAN_SUITE/main" '$3 == suite && $2 ~ /^https?:/ { print $2; exit }'
}

# make_root_tarball FOLDER PACKAGES: sets ROOT_TARBALL to a minimal Debian
# root with the packages (a comma-separated list) more, made once with
# debootstrap (network) and kept in FOLDER. What the root holds is in its
# name: another list makes another root.
make_root_tarball() {
    local folder=$1 packages=$2 mirror partial=$1/root.partial
    ROOT_TARBALL=$folder/$DEBIAN_SUITE-minbase-$packages.tar
    [ -s "$ROOT_TARBALL" ] && return 0
    mirror=$(debian_mirror)
    mirror=${mirror:-http://deb.debian.org/debian}
    say "$TIER: making a $DEBIAN_SUITE root from $mirror (once; kept in $folder)"
    mkdir -p "$folder" && rm -rf "$partial" || return 1
    debootstrap --variant=minbase --include="$packages" "$DEBIAN_SUITE" "$partial" "$mirror" \
        >"$folder/debootstrap.log" 2>&1 || { tail -20 "$folder/debootstrap.log"; return 1; }
    # What debootstrap downloaded is not needed again.
    rm -f "$partial"/var/cache/apt/archives/*.deb
    tar -C "$partial" --numeric-owner -cf "$ROOT_TARBALL.partial" . &&
        mv "$ROOT_TARBALL.partial" "$ROOT_TARBALL" && rm -rf "$partial" || return 1
    # A root with another list is not needed again.
    find "$folder" -maxdepth 1 -name "$DEBIAN_SUITE-minbase-*.tar" ! -path "$ROOT_TARBALL" -delete
}

# --- The programs -------------------------------------------------------------

# The project's programs that the guest runs; a tier may add to them.
PROGRAMS="kvt7test kvt7card"

# The tier's helpers, from their own project (helper_source), into HELPERS.
build_helpers() {
    local helper_source=$1
    cmake -S "$helper_source" -B "$HELPERS" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
        cmake --build "$HELPERS" -j2 >/dev/null
}

# The PROGRAMS as built for the bench, then the tier's helpers.
build_programs() {
    cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVT7_TESTS=OFF >/dev/null &&
        cmake --build "$BUILD" -j2 --target $PROGRAMS >/dev/null &&
        build_helpers "$1"
}

# The same, once more one job at a time, for the errors to be read.
show_build_errors() {
    cmake --build "$BUILD" -j1 --target $PROGRAMS 2>&1 | tail -30
    cmake --build "$HELPERS" -j1 2>&1 | tail -30
}

# --- The initramfs --------------------------------------------------------------

# A fresh stage with init, busybox and its applets, and the guest's shared
# functions (/vm/guest_lib.sh, /vm/steps.sh).
stage_base() {
    rm -rf "$STAGE" && mkdir -p "$STAGE"/{bin,lib/modules,vm} || return 1
    cp "$VM_HELPERS/vm-init" "$STAGE/init" &&
        cp /bin/busybox "$STAGE/bin/" &&
        cp tests/vm/guest_lib.sh scripts/steps.sh "$STAGE/vm/" || return 1
    local applet
    for applet in $("$STAGE/bin/busybox" --list); do
        [ -e "$STAGE/bin/$applet" ] || ln -s busybox "$STAGE/bin/$applet"
    done
    touch "$STAGE/vm/loaded.names"
}

# Copies programs into the stage with the shared libraries they need.
stage_programs() {
    local program library
    for program in "$@"; do
        cp "$program" "$STAGE/bin/" || return 1
        for library in $(ldd "$program" | grep -o '/[^ ]*'); do
            cp -L --parents "$library" "$STAGE/" || return 1
        done
    done
}

# Writes /vm/NAME.modules (file and parameters, one module a line) and
# copies the modules.
stage_modules() {
    local name=$1 path file
    shift
    module_order "$STAGE/vm/loaded.names" "$@" >"$BUILD/vm-$name.order" || return 1
    [ -s "$BUILD/vm-$name.order" ] || return 1
    while read -r path; do
        file=$(basename "$path")
        cp "$path" "$STAGE/lib/modules/" || return 1
        echo "$file ${MODULE_PARAMETERS[$file]:-}" >>"$STAGE/vm/$name.modules"
        echo "$file" >>"$STAGE/vm/loaded.names"
    done <"$BUILD/vm-$name.order"
}

pack_initramfs() {
    (cd "$STAGE" && find . -print0 | cpio --null -o -H newc -R 0:0 --quiet) >"$INITRAMFS"
}

# --- The run ----------------------------------------------------------------------

boot() {
    timeout -k 10 "$VM_TIMEOUT" qemu-system-x86_64 \
        -accel "$VM_ACCEL" -smp 1 -m 512 -nodefaults -display none -no-reboot "${QEMU_OPTIONS[@]}" \
        -kernel "$KERNEL_TREE/boot/vmlinuz-$KERNEL_VERSION" -initrd "$INITRAMFS" \
        -append "console=ttyS0 quiet panic=-1 rdinit=/init" \
        -serial "file:$CONSOLE_LOG" </dev/null
}

# Boots the machine and says how long it ran.
run_guest() {
    local start=$SECONDS status
    say "$TIER: booting $KERNEL_VERSION"
    boot
    status=$?
    say "$TIER: guest ran for $((SECONDS - start))s (qemu exit $status)"
    [ "$status" -ne 124 ] || echo "$TIER: the guest was stopped after ${VM_TIMEOUT}s"
}

console_text() {
    tr -d '\r' <"$CONSOLE_LOG"
}

# judge_guest NAME: the tally of the steps that the guest ran as tier NAME,
# from its result lines on the console; true when none failed. A step that
# never reported (the guest hung or died) counts as failed, and so does a
# guest that did not finish its script (vm-init's "KVT7 EXIT 0"). The steps
# the host ran on this side after the boot count with them.
judge_guest() {
    local name=$1 console plan passed failed
    console=$(console_text)
    plan=$(printf '%s\n' "$console" | awk -v name="$name" '$1 == "KVT7" && $2 == "PLAN" && $3 == name { print $4 }')
    passed=$(printf '%s\n' "$console" | grep -ac "^KVT7 PASS $name ")
    failed=$(printf '%s\n' "$console" | grep -ac "^KVT7 FAIL $name ")
    if [ -z "$plan" ] || [ $((passed + failed)) -lt "$plan" ]; then
        echo "$name: $(( ${plan:-1} - passed - failed )) step(s) never reported"
        failed=$(( ${plan:-1} - passed ))
    fi
    if ! printf '%s\n' "$console" | grep -qx 'KVT7 EXIT 0'; then
        echo "$name: the guest did not finish its script"
        failed=$((failed + 1))
    fi
    tally_of "$name" $((passed + STEPS_PASSED)) $((failed + STEPS_FAILED))
}
