# bash completion for morva: its switches, the sort keys after /O:, the fields and
# operators after /Filter=, file names after /CMDFile= and /TXTFile=, and file
# names for the skeleton. Switches take "/", "-" or "+" and any case, as the
# command reads them; a value follows ":" or "=".

_morva() {
  local line="${COMP_LINE:0:COMP_POINT}"
  local cur="${line##*[[:space:]]}"
  local -a candidates=()
  local head value done last key

  if [[ "$cur" =~ ^([-/+][Oo][:=])(.*)$ ]]; then
    # Sort keys, separated by "," "." or ";": the last one is completed.
    head="${BASH_REMATCH[1]}"
    value="${BASH_REMATCH[2]}"
    last="${value##*[,.;]}"
    done="${value:0:${#value}-${#last}}"
    for key in N N- S S- C C- LA LA- LW LW-; do
      [[ "$key" == "${last^^}"* ]] && candidates+=("$head$done$key")
    done
  elif [[ "$cur" =~ ^([-/+][Ff][Ii][Ll][Tt][Ee][Rr][:=])(.*)$ ]]; then
    # Triples of field, operator and data word.
    head="${BASH_REMATCH[1]}"
    value="${BASH_REMATCH[2]}"
    last="${value##*[,.;]}"
    done="${value:0:${#value}-${#last}}"
    local -a words=()
    IFS=',.;' read -r -a words <<<"$done"
    local position=$((${#words[@]} % 3))
    local -a offered=()
    case $position in
      0) offered=(S C LA LW) ;;
      1)
        if [[ "${words[${#words[@]} - 1]^^}" == S ]]; then offered=(GT LT EQ); else offered=(GT LT); fi
        ;;
    esac
    for key in "${offered[@]}"; do
      [[ "$key" == "${last^^}"* ]] && candidates+=("$head$done$key")
    done
  elif [[ "$cur" =~ ^([-/+]([Cc][Mm][Dd]|[Tt][Xx][Tt])[Ff][Ii][Ll][Ee][:=])(.*)$ ]]; then
    head="${BASH_REMATCH[1]}"
    value="${BASH_REMATCH[3]}"
    while IFS= read -r key; do
      candidates+=("$head$key")
    done < <(compgen -f -- "$value")
  elif [[ "$cur" == [-/]* ]]; then
    # The switches, their names in any case.
    local typed="${cur:1}"
    typed="${typed,,}"
    for key in S O: Filter= CMDFile= TXTFile= Quiet Delete '?' Help Version; do
      [[ "${key,,}" == "$typed"* ]] && candidates+=("${cur:0:1}$key")
    done
    for key in --help --version; do
      [[ "$key" == "${cur,,}"* && "$cur" == -* ]] && candidates+=("$key")
    done
  else
    while IFS= read -r key; do
      candidates+=("$key")
    done < <(compgen -f -- "$cur")
  fi

  # Bash puts a completion in place of what follows the last character of
  # COMP_WORDBREAKS in the word (":" and "=" among them): that much is cut off.
  local breaks="${COMP_WORDBREAKS//[[:space:]]/}"
  local tail="$cur"
  [[ -n "$breaks" ]] && tail="${cur##*[$breaks]}"
  local lead="${cur:0:${#cur}-${#tail}}"
  COMPREPLY=()
  local candidate
  for candidate in "${candidates[@]}"; do
    COMPREPLY+=("${candidate#"$lead"}")
  done
  # A value still to come, or another key: no blank after it yet.
  if [[ ${#candidates[@]} -eq 1 && "${candidates[0]}" == *[:=,] ]] ||
    [[ "$cur" =~ ^[-/+]([Oo]|[Ff][Ii][Ll][Tt][Ee][Rr])[:=] ]]; then
    compopt -o nospace 2>/dev/null
  fi
  return 0
}

complete -F _morva morva
