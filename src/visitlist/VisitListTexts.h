#pragma once
// The texts and tints of the visit list: cell texts, the sort columns with
// their header labels and first directions, the row tint rule and the CSV
// form of the rows as shown.

#include "model/AtendimentoExterno.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace varnel {

// The columns the list can be sorted by, in header order.
enum class VisitSortKey { Fantasia, Razao, Cpf, Cnpj, Visita, Relatorio, Responsavel };

inline constexpr std::array<VisitSortKey, 7> allVisitSortKeys{
    VisitSortKey::Fantasia, VisitSortKey::Razao,     VisitSortKey::Cpf,        VisitSortKey::Cnpj,
    VisitSortKey::Visita,   VisitSortKey::Relatorio, VisitSortKey::Responsavel};

QString visitSortLabel(VisitSortKey key);
// Text columns start ascending, the two date columns newest first.
bool visitSortStartsAscending(VisitSortKey key);

// Column widths of the table, in points.
namespace visitcolumns {
inline constexpr double wFantasia = 320;
inline constexpr double wRazao = 240;
inline constexpr double wCPF = 140;
inline constexpr double wCNPJ = 170;
inline constexpr double wVisita = 110;
inline constexpr double wRelatorio = 120;
inline constexpr double wResponsavel = 220;
inline constexpr double wPDF = 44;
inline constexpr std::array<double, 7> textWidths{wFantasia, wRazao, wCPF, wCNPJ, wVisita, wRelatorio, wResponsavel};
} // namespace visitcolumns

// The em dash when s is absent or blank, otherwise s trimmed.
QString textOrDash(const std::optional<QString> &s);
// The number grouped as groupDocument does; the em dash when s is the em
// dash or has no digit.
QString formatCPF(const QString &s);
QString formatCNPJ(const QString &s);
// "dd/MM/yyyy" in the local time zone, in the default locale.
QString formatDate(const QDateTime &date);

// The tint behind a row: the selection's accent (under the pointer too),
// the pointer's grey, none on odd rows and a light blue on even ones, the
// first row (index 0) included.
struct RowTint {
  enum class Kind { Accent, Hover, Clear, Stripe };
  Kind kind = Kind::Clear;
  double opacity = 0;
  bool operator==(const RowTint &) const = default;
};
RowTint rowTint(int index, bool selected, bool hovered);

// The rows as a spreadsheet file: UTF-8 with a byte-order mark, fields
// separated by ";", quoted when they hold a separator, a quote or a line
// break, lines ended by CR LF; the header line first. A cell that begins
// with "=", "+", "-", "@", a tab or a carriage return is written as text a
// spreadsheet will not run: a single quote in front, and quoted.
QByteArray csvDocument(const QStringList &header, const QList<QStringList> &rows);

} // namespace varnel
