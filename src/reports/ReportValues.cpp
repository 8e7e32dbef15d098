/*
 * Turns optional model values into the texts a report prints, with "-" standing in for absent or
 * blank values, and builds the PDF's file name. reportFileName passes the customer's name through
 * reportFileSlug and then trims the slug by UTF-8 bytes. needsImagesPage decides from the payload
 * alone whether the second page is drawn.
 */
#include "reports/ReportValues.h"

#include "model/DocumentNumber.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

namespace varnel {

namespace {

// The digits are grouped only when their count is exactly the kind's document length. Any other
// count prints the stored text trimmed, so a partial or over-long number is never grouped.
QString groupedOrAsStored(const std::optional<QString> &text, DocumentKind kind) {
  if (!text)
    return QStringLiteral("-");
  const QString digits = documentDigits(*text);
  if (digits.size() == documentLength(kind))
    return groupDocument(digits, kind);
  return displayValue(text);
}

} // namespace

QString displayValue(const std::optional<QString> &text) {
  if (!text)
    return QStringLiteral("-");
  const QString trimmed = text->trimmed();
  // A value of only spaces prints as "-", the same as an absent one.
  return trimmed.isEmpty() ? QStringLiteral("-") : trimmed;
}

QString reportCPF(const std::optional<QString> &cpf) { return groupedOrAsStored(cpf, DocumentKind::Cpf); }

QString reportCNPJ(const std::optional<QString> &cnpj) { return groupedOrAsStored(cnpj, DocumentKind::Cnpj); }

QString reportAddress(const std::optional<Cliente> &cliente) {
  if (!cliente)
    return QStringLiteral("-");
  QStringList parts;
  // The fields appear in this fixed order. An absent field and one that trims to empty are both
  // skipped, so no empty piece sits between two separators.
  for (const auto *field : {&cliente->endereco, &cliente->bairro, &cliente->cidade, &cliente->uf, &cliente->cep}) {
    if (!*field)
      continue;
    const QString part = (*field)->trimmed();
    if (!part.isEmpty())
      parts.append(part);
  }
  return parts.isEmpty() ? QStringLiteral("-") : parts.join(QStringLiteral(" - "));
}

QString reportDate(const std::optional<QDateTime> &date) {
  // An invalid date-time also prints "-". A valid one is turned into local time before formatting.
  if (!date || !date->isValid())
    return QStringLiteral("-");
  return QLocale().toString(date->toLocalTime(), QStringLiteral("dd/MM/yyyy"));
}

QString reportDateTime(const QDateTime &dateTime) {
  return QLocale().toString(dateTime.toLocalTime(), QStringLiteral("dd/MM/yyyy HH:mm"));
}

QString reportFileSlug(const QString &name) {
  // Canonical decomposition splits "ã" into "a" and a combining tilde; the
  // marks are then dropped, which folds accents and keeps the base letters.
  const QString decomposed = name.normalized(QString::NormalizationForm_D);
  QString folded;
  folded.reserve(decomposed.size());
  for (const QChar ch : decomposed) {
    const auto category = ch.category();
    if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
        category == QChar::Mark_Enclosing)
      continue;
    folded.append(ch);
  }
  // Example: "São Paulo!" leaves the loop as "Sao Paulo!" and becomes "Sao-Paulo-" here, because
  // each run of other characters turns into one dash. The trims below then give "Sao-Paulo".
  static const QRegularExpression outside(QStringLiteral("[^A-Za-z0-9_-]+"));
  folded.replace(outside, QStringLiteral("-"));
  qsizetype begin = 0;
  qsizetype end = folded.size();
  while (begin < end && folded.at(begin) == u'-')
    ++begin;
  while (end > begin && folded.at(end - 1) == u'-')
    --end;
  return folded.mid(begin, end - begin);
}

QString reportFileName(const AtendimentoExternoPDFPayload &payload) {
  QString base = QStringLiteral("atendimento");
  if (payload.cliente)
    base = payload.cliente->nomeFantasia.value_or(payload.cliente->nomeRazao);
  // The first 8 characters of the upper-cased id without braces, which tell apart two visits of
  // the same customer unless their ids share that prefix.
  const QString id = payload.atendimento.id.toString(QUuid::WithoutBraces).toUpper().left(8);
  const QString prefix = QStringLiteral("relatorio-atendimento-");
  const QString suffix = u'-' + id + QStringLiteral(".pdf");
  // A file name holds at most kMaxReportFileNameBytes bytes: a long trade name
  // is cut (at a character, never inside one) so every report can be written.
  const qsizetype budget = kMaxReportFileNameBytes - prefix.toUtf8().size() - suffix.toUtf8().size();
  // The prefix is 22 bytes and the suffix 13 (a dash, 8 id characters and ".pdf"), which leaves
  // 254 − 35 = 219 bytes for the slug.
  QString slug = reportFileSlug(base);
  while (slug.toUtf8().size() > budget) {
    qsizetype cut = slug.size() - 1;
    if (cut > 0 && slug.at(cut).isLowSurrogate())
      --cut;
    slug.truncate(cut);
  }
  // A cut can end on a dash, and these are removed so the slug never ends in one.
  while (slug.endsWith(u'-'))
    slug.chop(1);
  return prefix + slug + suffix;
}

bool needsImagesPage(const AtendimentoExternoPDFPayload &payload) {
  // Absent image notes count as empty, so the page is added only for at least one image or notes
  // with non-space text.
  return !payload.imagens.isEmpty() || !payload.atendimento.imagensObservacoes.value_or(QString()).trimmed().isEmpty();
}

} // namespace varnel
