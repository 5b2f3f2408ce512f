#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The layout's one rule that a build would not catch: a program's folder
# (kvt7*/) includes only its own headers and the shared rooms' (card/,
# system/, records/, and vcard/ for the simulated card), and a shared room
# includes no program's. Run from the unit tier; prints each include that
# crosses into another program's folder.
set -u
cd "${1:-$(dirname "$0")/..}" || exit 1

# The folder of the product that holds header $1, or nothing.
home_of() {
    local found
    for found in */"$1"; do
        [ -f "$found" ] || continue
        case $found in tests/* | fuzz/* | bench/*) continue ;; esac
        printf '%s\n' "${found%%/*}"
        return
    done
}

crossings=0 checked=0
for folder in kvt7*/ card/ system/ records/ vcard/; do
    folder=${folder%/}
    [ -d "$folder" ] || continue
    for file in "$folder"/*.cpp "$folder"/*.h; do
        [ -f "$file" ] || continue
        checked=$((checked + 1))
        while IFS= read -r header; do
            home=$(home_of "$header")
            case $home in
                "$folder" | card | system | records | vcard | "") continue ;;
            esac
            echo "$file includes $home/$header, another program's"
            crossings=$((crossings + 1))
        done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
    done
done
echo "layout: $checked files, $crossings includes of another program's headers"
[ "$checked" -gt 0 ] && [ "$crossings" -eq 0 ]
