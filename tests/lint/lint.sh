#!/usr/bin/env bash
# lint.sh -- the source checks (tests/lint/CMakeLists.txt): each runs its tool over every file
# of its language in the checkout, so that a new file is checked without being listed anywhere.
#   tests/lint/lint.sh CHECK [CHECKOUT]   (default: the checkout this script is in)
# CHECK is one of
#   format  C++ (*.cpp, *.h): clang-format --dry-run, by .clang-format
#   shell   shell (*.sh, or a #! line naming sh or bash): shellcheck, by .shellcheckrc and the
#           scripts' own directives
#   python  Python (*.py, or a #! line naming python): Debian's flake8, by .flake8
#   js      JavaScript (*.js, *.mjs, *.cjs, or a #! line naming node): ESLint as
#           tests/lint/eslint/package-lock.json pins it, by its eslint.config.mjs
# The files are those git has or would add (tracked, or new and not ignored); outside a git
# checkout (an unpacked source archive), every file but the build folders'. A missing tool
# fails the check, saying what installs it.
set -euo pipefail

usage() { echo "usage: tests/lint/lint.sh format|shell|python|js [CHECKOUT]" >&2; exit 2; }
[ $# -eq 1 ] || [ $# -eq 2 ] || usage
check=$1
cd "${2:-$(dirname "$0")/../..}" || exit 2
case $check in format | shell | python | js) ;; *) usage ;; esac
say() { echo "$check check: $*" >&2; }
missing() {  # missing <tool> <what installs it>
  say "$1 is missing: $2"
  exit 1
}

# listed: every file of the checkout, NUL-separated, as paths from its top.
listed() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard
  else
    find . \( -name .git -o -name node_modules -o -name __pycache__ -o -path './build*' \
      -o -path ./out \) -prune -o -type f -printf '%P\0'
  fi
}

# The files of this check's language, by name or, for a script without a suffix, by its #! line.
files=()
while IFS= read -r -d '' file; do
  [ -f "$file" ] || continue  # deleted, not yet committed
  case $check:$file in
    format:*.cpp | format:*.h) files+=("$file"); continue ;;
    shell:*.sh | python:*.py | js:*.js | js:*.mjs | js:*.cjs) files+=("$file"); continue ;;
  esac
  case ${file##*/} in *.*) continue ;; esac  # another language's suffix
  first=''
  IFS= read -r first <"$file" || true
  case $check:$first in
    shell:'#!'*/sh | shell:'#!'*/sh' '* | shell:'#!'*[/\ ]bash | shell:'#!'*[/\ ]bash' '* |\
    python:'#!'*[/\ ]python* | js:'#!'*[/\ ]node | js:'#!'*[/\ ]node' '*)
      files+=("$file") ;;
  esac
done < <(listed)
[ ${#files[@]} -gt 0 ] || { say "found no files to check (is this the checkout?)"; exit 1; }

case $check in
  format)
    command -v clang-format >/dev/null ||
      missing clang-format "the Debian package clang-format (tools/deps.sh test installs it)"
    clang-format --dry-run --Werror "${files[@]}"
    ;;
  shell)
    command -v shellcheck >/dev/null ||
      missing shellcheck "the Debian package shellcheck (tools/deps.sh test installs it)"
    shellcheck -f gcc "${files[@]}"
    ;;
  python)
    # Debian's Python and its flake8, whatever python3 a PATH finds first.
    [ -x /usr/bin/python3 ] ||
      missing /usr/bin/python3 "the Debian package python3 (tools/deps.sh test installs it)"
    /usr/bin/python3 -c 'import flake8' 2>/dev/null ||
      missing flake8 "the Debian package flake8 (tools/deps.sh test installs it)"
    /usr/bin/python3 -m flake8 --config .flake8 "${files[@]}"
    ;;
  js)
    lint=tests/lint/eslint
    install="npm ci --prefix $lint (tools/test.sh runs it)"
    command -v node >/dev/null ||
      missing node "the Debian package nodejs (tools/deps.sh test installs it)"
    [ -x "$lint/node_modules/.bin/eslint" ] || missing ESLint "$install"
    # What is installed must be what the lock file pins, or two machines may disagree.
    node -e '
      const lint = process.argv[1];
      const lock = require(lint + "/package-lock.json").packages;
      for (const name of Object.keys(lock[""].devDependencies)) {
        let installed = "none";
        try { installed = require(lint + "/node_modules/" + name + "/package.json").version; } catch {}
        const pinned = lock["node_modules/" + name].version;
        if (installed !== pinned) {
          console.log(name + " " + installed + " is installed, the lock file pins " + pinned);
          process.exit(1);
        }
      }' "$PWD/$lint" >&2 || { say "$lint/node_modules is not what its lock file pins: $install"; exit 1; }
    "$lint/node_modules/.bin/eslint" --max-warnings 0 --config "$lint/eslint.config.mjs" "${files[@]}"
    ;;
esac
echo "$check check: ${#files[@]} files clean"
