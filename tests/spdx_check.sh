#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every source file of the project says its licence in its first line (after
# the shebang line of a script): C++ and headers, CMake, shell, python and
# awk, the udev rules, systemd units, the man pages, the version resource,
# the maintainer scripts and the lintian overrides. Data (fuzz inputs, expected outputs)
# and prose (README, LICENSE, the operator's sheet, changelog, copyright)
# carry none. Run from the unit tier; prints each file without the line.
set -u
cd "${1:-$(dirname "$0")/..}" || exit 1

source_files() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files --cached --others --exclude-standard
    else
        find . -type f ! -path './.git/*' ! -path './build*' ! -path './dist/*' | sed 's|^\./||'
    fi
}

without=0 checked=0
while IFS= read -r file; do
    [ -f "$file" ] || continue
    case $file in
        *.cpp | *.h | *.cmake | CMakeLists.txt | */CMakeLists.txt | *.sh | *.py | *.awk | *.rules | *.1.in | \
            *.rc.in | *.lintian-overrides | *.service | *.service.in | *.conf | *.sql) ;;
        *) head -c 2 "$file" | grep -q '^#!' || continue ;;
    esac
    checked=$((checked + 1))
    line=1
    head -n 1 "$file" | grep -q '^#!' && line=2
    sed -n "${line}p" "$file" | grep -qE '^(//|#|--|\.\\") SPDX-License-Identifier: MIT$' && continue
    echo "no licence line: $file"
    without=$((without + 1))
done < <(source_files)
echo "licence lines: $checked source files, $without without"
[ "$checked" -gt 0 ] && [ "$without" -eq 0 ]
