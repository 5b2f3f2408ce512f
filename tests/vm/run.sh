#!/usr/bin/env bash
# The virtual-machine tier: the real kvt7test against kvt7card through a
# real kernel's HID stack, over uhid and over a USB gadget (dummy_hcd), in a
# qemu machine booted on Debian's own kernel with an initramfs made here.
# The scenarios themselves are in guest.sh; their verdicts come back as
# "KVT7VM ..." lines on the machine's serial console, since qemu's own exit
# status says nothing about the guest.
#
# Exits 0 when every scenario passed, 77 (after a SKIPPED: line) when qemu
# or the kernel cannot be had here, 1 otherwise.
set -u
cd "$(dirname "$0")/../.."
. scripts/lib.sh

BUILD=build-vm
HELPERS=$BUILD/helpers
STAGE=$BUILD/vm-root
INITRAMFS=$BUILD/vm-initramfs.cpio
CONSOLE_LOG=$BUILD/vm-console.log
VM_CACHE=$KVT7_CACHE/vm
VM_TIMEOUT=${KVT7_VM_TIMEOUT:-420}
# Software emulation by default: the whole run takes well under a minute,
# and a /dev/kvm that is there does not always work (nested machines hang
# before the kernel prints anything). KVT7_VM_ACCEL=kvm where it does.
VM_ACCEL=${KVT7_VM_ACCEL:-tcg}
# What the guest loads: the HID stack (hidraw is built into hid), then the
# USB route's host and gadget sides.
HID_MODULES="hid_generic uhid"
USB_MODULES="configfs dummy_hcd libcomposite usb_f_hid usbhid"
# Two UDCs: two gadgets at once, for the scenarios with two devices.
declare -A MODULE_PARAMETERS=([dummy_hcd.ko]="num=2")

skip() {
    echo "SKIPPED: vm: $*"
    exit 77
}

# --- The kernel -----------------------------------------------------------------

# The kernel package that Debian's linux-image-amd64 names today.
kernel_package() {
    apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-/ { print $2; exit }'
}

apt_update_once() {
    [ "$(id -u)" -eq 0 ] && [ -z "${KVT7_APT_UPDATED:-}" ] || return 1
    apt-get update -qq >&2 || return 1
    export KVT7_APT_UPDATED=1
}

# Downloads and unpacks package into the cache, with a modules.dep of its
# own (the package ships none). Older kernels are dropped.
unpack_kernel() {
    local package=$1 tree=$VM_CACHE/$1 deb
    [ -f "$tree/.unpacked" ] && return 0
    [ "$(id -u)" -eq 0 ] || return 1
    say "vm: fetching $package"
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

# --- The initramfs --------------------------------------------------------------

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

make_initramfs() {
    rm -rf "$STAGE" && mkdir -p "$STAGE"/{bin,lib/modules,vm/expected} || return 1
    cp "$HELPERS/vm-init" "$STAGE/init" &&
        cp /bin/busybox "$STAGE/bin/" || return 1
    local applet
    for applet in $("$STAGE/bin/busybox" --list); do
        [ -e "$STAGE/bin/$applet" ] || ln -s busybox "$STAGE/bin/$applet"
    done
    stage_programs "$BUILD/kvt7test" "$BUILD/kvt7card" "$HELPERS/vm-pty" "$HELPERS/vm-modload" &&
        cp vcard/usb-gadget.sh "$STAGE/bin/" &&
        cp tests/vm/guest.sh "$STAGE/vm/" &&
        cp tests/vm/expected/*.txt "$STAGE/vm/expected/" || return 1
    touch "$STAGE/vm/loaded.names"
    stage_modules hid $HID_MODULES && stage_modules usb $USB_MODULES || return 1
    (cd "$STAGE" && find . -print0 | cpio --null -o -H newc -R 0:0 --quiet) >"$INITRAMFS"
}

# --- The run ----------------------------------------------------------------------

boot() {
    timeout -k 10 "$VM_TIMEOUT" qemu-system-x86_64 \
        -accel "$VM_ACCEL" -smp 1 -m 512 -nodefaults -display none -no-reboot \
        -kernel "$KERNEL_TREE/boot/vmlinuz-$KERNEL_VERSION" -initrd "$INITRAMFS" \
        -append "console=ttyS0 quiet panic=-1 rdinit=/init" \
        -serial "file:$CONSOLE_LOG" </dev/null
}

# Counts the verdicts on the console; a scenario that never reported (the
# guest hung or died) counts as failed, and so does a guest that did not
# finish its script.
judge() {
    local console plan passed failed
    console=$(tr -d '\r' <"$CONSOLE_LOG")
    printf '%s\n' "$console"
    plan=$(printf '%s\n' "$console" | awk '/^KVT7VM PLAN / { print $3 }')
    passed=$(printf '%s\n' "$console" | grep -ac '^KVT7VM PASS ')
    failed=$(printf '%s\n' "$console" | grep -ac '^KVT7VM FAIL ')
    if [ -z "$plan" ] || [ $((passed + failed)) -lt "$plan" ]; then
        echo "vm: $(( ${plan:-1} - passed - failed )) scenario(s) never reported"
        failed=$(( ${plan:-1} - passed ))
    fi
    if ! printf '%s\n' "$console" | grep -qx 'KVT7VM EXIT 0'; then
        echo "vm: the guest did not finish its scenarios"
        failed=$((failed + 1))
    fi
    echo "vm: $passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}

ensure_packages qemu-system-x86 busybox-static cpio kmod || skip "qemu, busybox, cpio or kmod cannot be installed (not root?)"
find_kernel || skip "no Debian kernel package can be fetched or found in $VM_CACHE"
ensure_build_tools || skip "the build tools cannot be installed"

# The programs as built for the bench, and the guest's helpers.
build() {
    cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVT7_TESTS=OFF >/dev/null &&
        cmake --build "$BUILD" -j2 --target kvt7test kvt7card >/dev/null &&
        cmake -S tests/vm -B "$HELPERS" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
        cmake --build "$HELPERS" -j2 >/dev/null
}

start=$SECONDS
build || {
    cmake --build "$BUILD" -j1 --target kvt7test kvt7card 2>&1 | tail -30
    cmake --build "$HELPERS" -j1 2>&1 | tail -30
    echo "vm: 0 passed, 1 failed (build)"
    exit 1
}
make_initramfs || { echo "vm: 0 passed, 1 failed (initramfs)"; exit 1; }
say "vm: built in $((SECONDS - start))s; booting $KERNEL_VERSION"
start=$SECONDS
boot
status=$?
say "vm: guest ran for $((SECONDS - start))s (qemu exit $status)"
[ "$status" -ne 124 ] || echo "vm: the guest was stopped after ${VM_TIMEOUT}s"
judge
