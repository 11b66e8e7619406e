#!/usr/bin/env zsh
# Prints the matches zsh's completion system offers for a command line, one per line, as a Tab at
# its end in an interactive zsh would find them:
#   zsh -f zsh_complete.zsh <folder holding the completion function> <command line>
# An interactive zsh runs in a pseudo terminal (zpty) with that folder first in its fpath; compadd
# is wrapped there to print each word that matches what is typed, marked so that the terminal's echo
# of what is sent is told apart (the markers are sent split in two). Ends with status 2 when no completion finished within 20 s.
zmodload zsh/zpty || exit 2
functions_dir=$1 line=$2
zpty shell zsh -f -i
zpty -w shell "PS1= PROMPT= RPROMPT=; fpath=(${(q)functions_dir} \$fpath)"
zpty -w shell 'autoload -U compinit && compinit -u -D'
zpty -w shell 'compadd() {
  local -a __matched
  builtin compadd -O __matched "$@"
  local __word
  for __word in $__matched; do print -r -- "<<""match:$__word>>"; done
  builtin compadd "$@"
}'
zpty -w shell 'comppostfuncs=(__completed); __completed() { print -r -- "<<""done>>"; exit }'
zpty -w shell 'bindkey "^I" complete-word'
zpty -w -n shell "$line"$'\t'

local out
integer deadline=$(( SECONDS + 20 ))
while (( SECONDS < deadline )); do
  zpty -r -t shell out || { sleep 0.05; continue; }
  out=${out//$'\r'/}
  for part in ${(f)out}; do
    [[ $part == *'<<done>>'* ]] && { zpty -d shell; exit 0; }
    [[ $part =~ '<<match:(.*)>>' ]] && print -r -- $match[1]
  done
done
zpty -d shell
exit 2
