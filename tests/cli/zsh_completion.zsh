# What zsh's completion offers for a command line, as a person at an
# interactive zsh gets it by pressing Tab: an interactive zsh on a
# pseudo-terminal (zsh/zpty) with the completion functions of FOLDER on its
# fpath types LINE and Tab, and every match the completion adds is written to
# OUT, one a line.
#
#   zsh -f zsh_completion.zsh LINE FOLDER OUT
zmodload zsh/zpty
zpty shell zsh -f -i
zpty -w shell "fpath=(${(q)2} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w shell "compadd() { local -a added; builtin compadd -O added \"\$@\";" \
  "print -rl -- \$added >> ${(q)3}; builtin compadd \"\$@\" }"
# Keys typed before the line editor holds the terminal meet the terminal's
# own line editing, where Ctrl-U wipes the line and Tab is only a character;
# so the line editor says when it is ready, and is only then typed to.
zpty -w shell 'zle-line-init() { print -n RE""ADY }; zle -N zle-line-init'
zpty -r shell ignored '*READY*'
# Tab, then the line wiped and a word printed once the completion is over.
zpty -w -n shell "$1"$'\t'$'\C-u'
zpty -w shell 'print DO""NE'
zpty -r shell ignored '*DONE*'
zpty -d shell
