#!/usr/bin/env bash
# The bash completion, sourced as bash-completion sources it, asked what a word
# completes to with bash's own word breaks; each case prints what is wrong.
#   tests/completion/bash_completion_test.sh completions/morva.bash
set -u
source "$1" || { echo "cannot source $1"; exit 1; }
complete -p morva >/dev/null || { echo "no completion for morva"; exit 1; }
COMP_WORDBREAKS=$' \t\n"\'><=;|&(:'
failures=0
expect() {  # the word typed after "morva ", then the completions expected
  local typed=$1
  shift
  COMP_LINE="morva $typed"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _morva
  local got="${COMPREPLY[*]}" wanted="$*"
  if [ "$got" != "$wanted" ]; then
    printf 'morva %s<TAB>: got "%s", expected "%s"\n' "$typed" "$got" "$wanted"
    failures=$((failures + 1))
  fi
}
# After the ":" of /O: bash completes what follows it.
expect '/O:' N N- S S- C C- LA LA- LW LW-
expect '/o:s' S S-
expect '/O:S-,' S-,N S-,N- S-,S S-,S- S-,C S-,C- S-,LA S-,LA- S-,LW S-,LW-
expect '/O:S-,l' S-,LA S-,LA- S-,LW S-,LW-
expect '/O:S;' N N- S S- C C- LA LA- LW LW-
# Field, operator, data word; EQ only for the size.
expect '/Filter=' S C LA LW
expect '/filter=l' LA LW
expect '/Filter=S,' S,GT S,LT S,EQ
expect '/Filter=LW,' LW,GT LW,LT
expect '/Filter=S,GT,' ''
expect '/Filter=S,GT,1000,C' S,GT,1000,C
expect '/Filter=S.' S.GT S.LT S.EQ
# Switches in any case, and the host's own.
expect '/fil' /Filter=
expect '-q' -Quiet
expect '--' --help --version
expect '/cmdf' /CMDFile=
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
touch "$tree/list.txt" "$tree/other"
expect "/TXTFile=$tree/li" "$tree/list.txt"
cd "$tree" && expect 'li' list.txt
echo "$failures failed"
[ "$failures" -eq 0 ]
