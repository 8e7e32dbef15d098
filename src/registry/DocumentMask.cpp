/*
 * CPF and CNPJ masking built on documentDigits and groupDocument. A masked edit keeps at most the
 * kind's digit limit from the typed text, regroups those digits, and puts the caret after as many
 * digits as stood before it in the typed text, capped at the limit.
 */
#include "registry/DocumentMask.h"

#include <QList>

#include <optional>

namespace varnel {

namespace {

// Number of numeric characters in text before position.
int digitsBefore(const QString &text, int position) {
  // toUcs4 counts code points, so a numeric character outside the basic plane counts once, not
  // twice.
  return static_cast<int>(documentDigits(text.left(position)).toUcs4().size());
}

// The position in masked just after its count-th digit (0: the start).
int positionAfterDigits(const QString &masked, int count) {
  if (count <= 0)
    return 0;
  int seen = 0;
  for (int i = 0; i < masked.size(); ++i) {
    const QChar c = masked.at(i);
    // A surrogate pair is read as one character and the index skips its low half, so the returned
    // position never splits the pair.
    if (c.isHighSurrogate() && i + 1 < masked.size()) {
      if (QChar::isNumber(QChar::surrogateToUcs4(c, masked.at(i + 1))))
        ++seen;
      ++i;
    } else if (c.isNumber()) {
      ++seen;
    }
    if (seen == count)
      return i + 1;
  }
  // When masked holds fewer than count digits, the caret goes to the end.
  return static_cast<int>(masked.size());
}

MaskedEdit edit(const QString &typed, int cursor, DocumentKind kind) {
  const int limit = documentLength(kind);
  MaskedEdit result;
  result.digits = documentDigits(typed, limit);
  result.text = groupDocument(result.digits, kind);
  // Example: typed "12a3" with the caret at 4 has three digits before it, so the caret lands just
  // after the third digit of the regrouped text.
  result.cursor = positionAfterDigits(result.text, std::min(digitsBefore(typed, cursor), limit));
  return result;
}

} // namespace

QString maskCpf(const QString &digits) { return groupDocument(digits, DocumentKind::Cpf); }
QString maskCnpj(const QString &digits) { return groupDocument(digits, DocumentKind::Cnpj); }

QString showCpf(const std::optional<QString> &cpf) { return cpf ? maskCpf(*cpf) : QString(); }
QString showCnpj(const std::optional<QString> &cnpj) { return cnpj ? maskCnpj(*cnpj) : QString(); }

MaskedEdit editCpf(const QString &typed, int cursor) { return edit(typed, cursor, DocumentKind::Cpf); }
MaskedEdit editCnpj(const QString &typed, int cursor) { return edit(typed, cursor, DocumentKind::Cnpj); }

} // namespace varnel
