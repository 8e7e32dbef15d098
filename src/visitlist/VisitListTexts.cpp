#include "visitlist/VisitListTexts.h"

#include "model/DocumentNumber.h"

#include <QLocale>

namespace varnel {

namespace {

const QString kDash = QString(QChar(0x2014));

// The grouped number, or the dash for the dash and for text without digits.
QString groupedOrDash(const QString &s, DocumentKind kind) {
  if (s == kDash)
    return kDash;
  const QString grouped = groupDocument(s, kind);
  return grouped.isEmpty() ? kDash : grouped;
}

} // namespace

QString visitSortLabel(VisitSortKey key) {
  switch (key) {
  case VisitSortKey::Fantasia:
    return QStringLiteral("Cliente");
  case VisitSortKey::Razao:
    return QStringLiteral("Razão Social");
  case VisitSortKey::Cpf:
    return QStringLiteral("CPF");
  case VisitSortKey::Cnpj:
    return QStringLiteral("CNPJ");
  case VisitSortKey::Visita:
    return QStringLiteral("Data da Visita");
  case VisitSortKey::Relatorio:
    return QStringLiteral("Data do Relatório");
  case VisitSortKey::Responsavel:
    return QStringLiteral("Responsável pelo Atendimento");
  }
  return {};
}

bool visitSortStartsAscending(VisitSortKey key) {
  return key != VisitSortKey::Visita && key != VisitSortKey::Relatorio;
}

QString textOrDash(const std::optional<QString> &s) {
  if (!s)
    return kDash;
  const QString trimmed = s->trimmed();
  return trimmed.isEmpty() ? kDash : trimmed;
}

QString formatCPF(const QString &s) { return groupedOrDash(s, DocumentKind::Cpf); }

QString formatCNPJ(const QString &s) { return groupedOrDash(s, DocumentKind::Cnpj); }

QString formatDate(const QDateTime &date) {
  return QLocale().toString(date.toLocalTime(), QStringLiteral("dd/MM/yyyy"));
}

RowTint rowTint(int index, bool selected, bool hovered) {
  if (selected)
    return {RowTint::Kind::Accent, 0.22};
  if (hovered)
    return {RowTint::Kind::Hover, 0.1};
  if (index % 2 != 0)
    return {RowTint::Kind::Clear, 0};
  return {RowTint::Kind::Stripe, 0.06};
}

namespace {
// A cell a spreadsheet would take for a formula (or for one after dropping a
// leading tab or line break): a customer named "=HYPERLINK(...)" must stay
// text.
bool startsLikeAFormula(const QString &text) {
  if (text.isEmpty())
    return false;
  const QChar first = text.front();
  return first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r';
}

// Every column the list exports is text (names, grouped CPF and CNPJ, dates),
// none a number the program computes, so every cell is guarded the same way:
// a leading quote, which spreadsheets show as text and do not evaluate, and
// the cell quoted.
QString csvField(const QString &text) {
  const bool formula = startsLikeAFormula(text);
  if (!formula && !text.contains(u';') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
    return text;
  QString quoted = formula ? u'\'' + text : text;
  quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return u'"' + quoted + u'"';
}

void appendLine(QString &out, const QStringList &fields) {
  for (qsizetype i = 0; i < fields.size(); ++i) {
    if (i > 0)
      out += u';';
    out += csvField(fields.at(i));
  }
  out += QStringLiteral("\r\n");
}
} // namespace

QByteArray csvDocument(const QStringList &header, const QList<QStringList> &rows) {
  QString text;
  appendLine(text, header);
  for (const QStringList &row : rows)
    appendLine(text, row);
  return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}

} // namespace varnel
