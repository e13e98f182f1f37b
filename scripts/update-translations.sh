#!/usr/bin/env bash
# The translation catalogs in po/.
#
#   scripts/update-translations.sh           extract the texts from the sources into po/lapsong.pot
#                                            (xgettext) and merge the template into every
#                                            po/<ll>.po (msgmerge); new texts arrive untranslated
#   scripts/update-translations.sh --check   change nothing; fail when the template is not what the
#                                            sources give, or a catalog has a text untranslated or
#                                            fuzzy, a broken entry, or placeholders ("{}") other
#                                            than its English text's
#
# The texts are the string literals given to tr, trn, trc, trFormat and trnFormat
# (src/playlists/translate.h). A comment starting "Translators:" just above a call reaches the
# translators. The languages are listed in po/LINGUAS.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-update}
template=po/lapsong.pot

extract() {
  # Sorted by file and without line numbers, so the template changes only when the texts do.
  find src -name '*.cpp' -o -name '*.h' | LC_ALL=C sort |
    xgettext --files-from=- --output="$1" --force-po --from-code=UTF-8 --language=C++ \
      --keyword --keyword=tr --keyword=trFormat --keyword=trn:1,2 --keyword=trnFormat:1,2 \
      --keyword=trc:1c,2 \
      --flag=trFormat:1:python-brace-format --flag=trnFormat:1:python-brace-format \
      --flag=trnFormat:2:python-brace-format \
      --add-comments=Translators: --sort-by-file --add-location=file \
      --package-name=Lapsong --package-version="$(sed -nE 's/^project\(lapsong VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)" \
      --msgid-bugs-address=https://github.com/lapsong/lapsong/issues \
      --copyright-holder="The Lapsong developers"
}

# The template without the lines that change by themselves (when it was made, the version) and
# the files a text is used in, which only help the translators.
without_date() { grep -vE '^("(POT-Creation-Date|Project-Id-Version):|#: )' "$1"; }
# The same with the files kept: an update writes them.
without_date_only() { grep -vE '^"(POT-Creation-Date|Project-Id-Version):' "$1"; }

case $mode in
  update)
    extract "$template.new"
    if [ -f "$template" ] && diff -q <(without_date_only "$template") <(without_date_only "$template.new") >/dev/null; then
      rm "$template.new"
    else
      mv "$template.new" "$template"
    fi
    while read -r language; do
      [ -n "$language" ] || continue
      if [ ! -f "po/$language.po" ]; then
        # A new language: its header (with the plural rule) from msginit, every text untranslated.
        msginit --no-translator --no-wrap --locale="$language" --input="$template" --output-file="po/$language.po"
      fi
      msgmerge --quiet --update --backup=none --no-fuzzy-matching --no-wrap --add-location=file "po/$language.po" "$template"
    done <po/LINGUAS
    ;;
  --check)
    fresh=$(mktemp)
    trap 'rm -f "$fresh"' EXIT
    extract "$fresh"
    if ! diff -u <(without_date "$template") <(without_date "$fresh"); then
      echo "po/lapsong.pot is out of date: run scripts/update-translations.sh" >&2
      exit 1
    fi
    status=0
    while read -r language; do
      [ -n "$language" ] || continue
      catalog=po/$language.po
      # Every text of the template in the catalog (none missing, none left over).
      if ! msgcmp --use-untranslated "$catalog" "$template"; then status=1; fi
      statistics=$(msgfmt --check --statistics -o /dev/null "$catalog" 2>&1) || { echo "$statistics" >&2; status=1; continue; }
      echo "$language: $statistics"
      if [[ $statistics == *untranslated* || $statistics == *fuzzy* ]]; then
        echo "$catalog is not complete" >&2
        status=1
      fi
      python3 scripts/check-placeholders.py "$catalog" || status=1
    done <po/LINGUAS
    exit $status
    ;;
  *)
    echo "usage: $0 [--check]" >&2
    exit 2
    ;;
esac
