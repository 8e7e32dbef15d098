/*
 * Turns CPF and CNPJ text into digits and back into the grouped form. documentDigits pulls out the
 * numeric characters, storedDocument wraps them for optional storage, and groupDocument inserts
 * each kind's separators from a fixed table.
 */
#include "model/DocumentNumber.h"

#include <QList>

#include <span>

namespace varnel {

namespace {

// Where each separator goes: before the digit at that (zero-based) index.
struct Separator {
  int before;
  char16_t mark;
};

// CPF marks come before digits 3, 6 and 9, so eleven digits read ddd.ddd.ddd-dd.
constexpr Separator kCpfMarks[] = {{3, u'.'}, {6, u'.'}, {9, u'-'}};
constexpr Separator kCnpjMarks[] = {{2, u'.'}, {5, u'.'}, {8, u'/'}, {12, u'-'}};

std::span<const Separator> marksOf(DocumentKind kind) {
  if (kind == DocumentKind::Cpf)
    return kCpfMarks;
  return kCnpjMarks;
}

} // namespace

QString documentDigits(const QString &text, int limit) {
  QString digits;
  int count = 0;
  for (const char32_t c : text.toUcs4()) {
    // The limit is checked before each character, so at most limit digits are kept and the rest of
    // the text is skipped.
    if (limit >= 0 && count >= limit)
      break;
    if (QChar::isNumber(c)) {
      digits.append(QString::fromUcs4(&c, 1));
      ++count;
    }
  }
  return digits;
}

std::optional<QString> storedDocument(const std::optional<QString> &text) {
  if (!text)
    return std::nullopt;
  QString digits = documentDigits(*text);
  if (digits.isEmpty())
    return std::nullopt;
  return digits;
}

QString groupDocument(const QString &text, DocumentKind kind) {
  const QList<uint> points = documentDigits(text, documentLength(kind)).toUcs4();
  const std::span<const Separator> marks = marksOf(kind);
  QString grouped;
  for (qsizetype i = 0; i < points.size(); ++i) {
    // A mark is emitted only before a digit at its index, so a partial number never ends in
    // punctuation.
    for (const Separator &mark : marks) {
      if (mark.before == i)
        grouped.append(QChar(mark.mark));
    }
    const char32_t point = points.at(i);
    grouped.append(QString::fromUcs4(&point, 1));
  }
  return grouped;
}

} // namespace varnel
