# bash completion for panrbh
#
# Options, their values and the kinds of the positional arguments are read from the --help text
# of the panrbh being completed (the command word as typed), at each completion. So this file
# follows whatever options that panrbh has and never needs editing when one is added.
# The help text gives them as:
#   usage: panrbh [options] <fasta-folder> <makeblastdb> ...   the positional arguments, in order
#     fasta-folder   folder of ...      an argument: "folder ..." a folder, "file ..." a file,
#                                       "path ..." a program or a file, anything else a number
#     --jobs N       ...                an option with a separate value; --mode a|b offers a and b,
#                                       DIR or FOLDER a folder, FILE a file, PATH a program or file
#     --progress[=N] ...                an option with an optional value after '='
#     --name=VALUE   ...                an option with its value after '='
#     -h, --help     ...                names of one option

# Sets _panrbh_kind from an option's placeholder and an entry's description.
_panrbh_kind_of() {
  local placeholder=$1 description=${2,,}
  placeholder=${placeholder#[}
  placeholder=${placeholder#=}
  placeholder=${placeholder%]}
  placeholder=${placeholder#<}
  placeholder=${placeholder%>}
  if [[ $placeholder == *"|"* ]]; then
    _panrbh_kind="words ${placeholder//|/ }"
    return
  fi
  case ${placeholder^^} in
    *DIR* | *FOLDER*) _panrbh_kind=dir ;;
    *FILE*) _panrbh_kind="file" ;;
    *PATH* | *PROGRAM*) _panrbh_kind=path ;;
    *)
      case ${description%% *} in
        folder | folders | directory) _panrbh_kind=dir ;;
        file | files) _panrbh_kind="file" ;;
        path) _panrbh_kind=path ;;
        *) _panrbh_kind=none ;;
      esac
      ;;
  esac
}

# Reads a help text into _panrbh_names (option names to offer), _panrbh_takes (option name ->
# kind of its separate value), _panrbh_attached (option name -> kind of its value after '=')
# and _panrbh_args (kind of each positional argument, in order).
_panrbh_read_help() {
  local -a lines=() usage_names=() aliases=()
  local -A arg_kind=()
  local line text term description alias name rest i j indent at
  local entry_indent=0 desc_col=0
  _panrbh_names=()
  _panrbh_takes=()
  _panrbh_attached=()
  _panrbh_args=()
  mapfile -t lines <<<"$1"
  for ((i = 0; i < ${#lines[@]}; i++)); do
    line=${lines[i]}
    if [[ $line == usage:* ]]; then
      text=$line
      while [[ $text =~ \<([^>]*)\>(.*) ]]; do
        usage_names+=("${BASH_REMATCH[1]}")
        text=${BASH_REMATCH[2]}
      done
      continue
    fi
    if [[ ! $line =~ ^([[:space:]]+)([^[:space:]].*)$ ]]; then
      entry_indent=0 # a blank or unindented line ends a list of entries
      continue
    fi
    indent=${#BASH_REMATCH[1]}
    text=${BASH_REMATCH[2]}
    if ((entry_indent == 0)); then
      # A list of entries begins: its indentation, and the column where descriptions begin
      # (after a gap of two or more blanks, or that of a continued description).
      entry_indent=$indent
      desc_col=0
      for ((j = i; j < ${#lines[@]} && desc_col == 0; j++)); do
        [[ ${lines[j]} =~ ^([[:space:]]+)([^[:space:]].*)$ ]] || break
        if ((${#BASH_REMATCH[1]} > entry_indent)); then
          desc_col=${#BASH_REMATCH[1]}
        elif [[ ${BASH_REMATCH[2]} =~ ^([^[:space:]]+([[:space:]][^[:space:]]+)*[[:space:]]{2,})[^[:space:]] ]]; then
          desc_col=$((entry_indent + ${#BASH_REMATCH[1]}))
        fi
      done
    fi
    ((indent > entry_indent)) && continue # a continued description
    term=${text%%  *}
    description=
    if [[ $term != "$text" ]]; then
      description=${text#*  }
      description=${description#"${description%%[! ]*}"}
    elif ((desc_col > indent + 1)); then
      # One blank before the description, where the other entries' descriptions begin.
      at=$((desc_col - indent))
      if [[ ${text:at-1:1} == " " && ${text:at-2:1} != " " && -n ${text:at:1} ]]; then
        term=${text:0:at-1}
        description=${text:at}
      fi
    fi
    if [[ $term != -* ]]; then
      _panrbh_kind_of "" "$description"
      arg_kind[$term]=$_panrbh_kind
      continue
    fi
    IFS=',' read -ra aliases <<<"$term"
    for alias in "${aliases[@]}"; do
      alias=${alias# }
      name=${alias%%[!A-Za-z0-9_-]*}
      rest=${alias:${#name}}
      [[ -z $name ]] && continue
      case $rest in
        " "*)
          _panrbh_kind_of "${rest# }" "$description"
          _panrbh_takes[$name]=$_panrbh_kind
          _panrbh_names+=("$name")
          ;;
        "="*)
          _panrbh_kind_of "${rest#=}" "$description"
          _panrbh_attached[$name]=$_panrbh_kind
          _panrbh_names+=("$name=")
          ;;
        "[="*)
          _panrbh_kind_of "$rest" "$description"
          _panrbh_attached[$name]=$_panrbh_kind
          _panrbh_names+=("$name")
          ;;
        *) _panrbh_names+=("$name") ;;
      esac
    done
  done
  for i in "${!usage_names[@]}"; do
    _panrbh_args[i]=${arg_kind[${usage_names[i]}]:-none}
  done
}

# Completes $2 as a value of kind $1.
_panrbh_complete_kind() {
  local kind=$1 prefix=$2
  case $kind in
    dir)
      compopt -o filenames
      mapfile -t COMPREPLY < <(compgen -d -- "$prefix")
      ;;
    file)
      compopt -o filenames
      mapfile -t COMPREPLY < <(compgen -f -- "$prefix")
      ;;
    path)
      compopt -o filenames
      if [[ $prefix == */* ]]; then
        mapfile -t COMPREPLY < <(compgen -f -- "$prefix")
      else
        # A bare name is a program on PATH (found once, though PATH may name it twice); a
        # folder leads to a path.
        local -a found
        local -A seen=()
        local name
        mapfile -t found < <(compgen -c -- "$prefix"; compgen -d -- "$prefix")
        COMPREPLY=()
        for name in "${found[@]}"; do
          [[ -n ${seen[$name]+set} ]] && continue
          seen[$name]=1
          COMPREPLY+=("$name")
        done
      fi
      ;;
    words\ *)
      local -a values
      read -ra values <<<"${kind#words }"
      mapfile -t COMPREPLY < <(compgen -W "${values[*]}" -- "$prefix")
      ;;
    *) COMPREPLY=() ;;
  esac
}

_panrbh() {
  local cmd=${COMP_WORDS[0]} help
  [[ $cmd == \~/* ]] && cmd=$HOME/${cmd:2}
  help=$(command "$cmd" --help 2>/dev/null </dev/null)
  if [[ $help != usage:* ]]; then
    # Not a panrbh that runs here: complete file names.
    compopt -o default
    COMPREPLY=()
    return 0
  fi
  local -a _panrbh_names=() _panrbh_args=()
  local -A _panrbh_takes=() _panrbh_attached=()
  local _panrbh_kind
  _panrbh_read_help "$help"

  # bash splits "--name=value" into "--name", "=" and "value": join them again.
  local -a words=()
  local i w
  for ((i = 0; i <= COMP_CWORD; i++)); do
    w=${COMP_WORDS[i]}
    if ((${#words[@]} > 1)) && [[ ${words[-1]} == -* ]] &&
      [[ $w == "=" || (${COMP_WORDS[i - 1]} == "=" && ${words[-1]} == *=) ]]; then
      words[-1]+=$w
    else
      words+=("$w")
    fi
  done
  local cur=${words[-1]}

  # Which positional argument the word is, and whether it is an option's value.
  local position=0 ended=0 value_of=
  for w in "${words[@]:1:${#words[@]}-2}"; do
    if [[ -n $value_of ]]; then
      value_of=
    elif ((ended)) || [[ $w != -?* ]]; then
      ((position++))
    elif [[ $w == -- ]]; then
      ended=1
    elif [[ $w != *=* && -n ${_panrbh_takes[$w]+set} ]]; then
      value_of=$w
    fi
  done

  if [[ -n $value_of ]]; then
    _panrbh_complete_kind "${_panrbh_takes[$value_of]}" "$cur"
  elif ((!ended)) && [[ $cur == -*=* ]]; then
    local name=${cur%%=*} value=${cur#*=}
    _panrbh_complete_kind "${_panrbh_attached[$name]:-none}" "$value"
    if [[ $COMP_WORDBREAKS != *=* ]]; then
      for i in "${!COMPREPLY[@]}"; do COMPREPLY[i]=$name=${COMPREPLY[i]}; done
    fi
  elif ((!ended)) && [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "${_panrbh_names[*]}" -- "$cur")
    # "--name=" goes on with its value, not with a blank.
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace
  else
    _panrbh_complete_kind "${_panrbh_args[position]:-none}" "$cur"
  fi
  return 0
}

complete -F _panrbh panrbh
