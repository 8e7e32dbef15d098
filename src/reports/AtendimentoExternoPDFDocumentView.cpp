/*
 * Draws the visit report's first page through ReportPainter with a running y position: header with
 * logo and titles, customer fields in a two-column grid, a full-width address box, the visit
 * dates, then the report and signature boxes. The section and grid helpers take y by reference and
 * advance it past what they draw, so the order of the calls sets the vertical layout. When report
 * and signature fit on the page, the report box stretches down to the signature. Otherwise both
 * flow over further pages through the caller's newPage callback, each repainted white.
 */
#include "reports/AtendimentoExternoPDFDocumentView.h"

#include "reports/ReportPainter.h"
#include "reports/ReportValues.h"

#include <QPainter>

#include <algorithm>

namespace varnel {

namespace {
constexpr qreal logoWidth = 156;
constexpr qreal logoHeight = 56;
// Vertical room the header takes below the top margin; its rule sits inside it.
constexpr qreal headerHeight = 76;
} // namespace

// Payload and layout are kept as references, so both must outlive the view.
AtendimentoExternoPDFDocumentView::AtendimentoExternoPDFDocumentView(const AtendimentoExternoPDFPayload &payload,
                                                                     const ReportLayout &layout, QDateTime generatedAt,
                                                                     QImage logo)
    : m_payload(payload), m_layout(layout), m_generatedAt(std::move(generatedAt)), m_logo(std::move(logo)) {}

void AtendimentoExternoPDFDocumentView::draw(QPainter &painter, const std::function<void()> &newPage) const {
  ReportPainter out(painter, m_layout);
  const qreal m = m_layout.margin;
  const qreal W = out.pageWidth() - 2 * m;
  painter.fillRect(QRectF(QPointF(0, 0), m_layout.pageSize), Qt::white);

  drawHeader(out);
  // The first section starts 12 points below the header band.
  qreal y = m + headerHeight + 12;

  const auto &cliente = m_payload.cliente;
  drawSectionTitle(out, QStringLiteral("Cliente"), y);
  // With no customer, every field's formatter is given nullopt.
  drawFieldGrid(out,
                {{QStringLiteral("Nome fantasia"), displayValue(cliente ? cliente->nomeFantasia : std::nullopt)},
                 {QStringLiteral("Razão social"),
                  displayValue(cliente ? std::optional<QString>(cliente->nomeRazao) : std::nullopt)},
                 {QStringLiteral("CPF"), reportCPF(cliente ? cliente->cpf : std::nullopt)},
                 {QStringLiteral("CNPJ"), reportCNPJ(cliente ? cliente->cnpj : std::nullopt)}},
                y);

  drawSectionTitle(out, QStringLiteral("Endereço"), y);
  const QString address = reportAddress(cliente);
  // Address text height plus 14 for the label and 14 of padding, at least 42.
  const qreal addressHeight = std::max<qreal>(42, out.bodyTextHeight(address, W - 16) + 14 + 14);
  out.drawBox(QStringLiteral("Endereço completo"), address, QRectF(m, y, W, addressHeight));
  y += addressHeight + 10;

  const auto &visit = m_payload.atendimento;
  drawSectionTitle(out, QStringLiteral("Dados do Atendimento"), y);
  drawFieldGrid(out,
                {{QStringLiteral("Data da visita"), reportDate(visit.dataVisita)},
                 {QStringLiteral("Data do relatório"), reportDate(visit.dataRelatorio)}},
                y);

  // The report box takes the room left above the signature, so a short
  // report still fills the page and the signature ends on the bottom margin.
  drawSectionTitle(out, QStringLiteral("Relatório"), y);
  const qreal lineHeight = reportLineHeight(m_layout.bodyFont, painter.device());
  // Four body lines plus 14 for the label and 14 of padding; with a 12-point line that is 76.
  const qreal signatureRoom = 4 * lineHeight + 14 + 14;
  const QString report = displayValue(visit.relatorio);
  // Height is the larger of the room left above the signature (at least 120) and what the text
  // needs. Example: page 800, margin 40, y 300, signatureRoom 76 gives 800 − 40 − 300 − 76 − 10 =
  // 374.
  const qreal reportHeight = std::max(std::max<qreal>(120, out.pageHeight() - m - y - signatureRoom - 10),
                                      std::max<qreal>(42, out.bodyTextHeight(report, W - 16) + 14));
  const QString signature = displayValue(m_payload.assinatura);
  const qreal signatureHeight =
      std::max(signatureRoom, std::max<qreal>(42, out.bodyTextHeight(signature, W - 16) + 14 + 14));
  // Everything on the page as laid out (the 120-point minimum may run the
  // signature into the bottom margin): the one-page layout stands.
  constexpr qreal tolerance = 0.5;
  // Measured against the page height, not the bottom margin, with half a point of tolerance.
  if (y + reportHeight + 10 + signatureHeight <= out.pageHeight() + tolerance) {
    out.drawBox(QString(), report, QRectF(m, y, W, reportHeight));
    y += reportHeight + 10;
    out.drawBox(QStringLiteral("Assinatura"), signature, QRectF(m, y, W, signatureHeight));
    return;
  }

  // Too long for one page: the report flows on over as many pages as it
  // needs, whole lines at a time, and the signature follows its end, on a
  // page of its own when the rest of the last page is too short for it.
  const auto nextPage = [&] {
    newPage();
    painter.fillRect(QRectF(QPointF(0, 0), m_layout.pageSize), Qt::white);
  };
  // The report flows from the current y and its last part is at least 120 tall; the signature
  // starts 10 points below its end.
  y = out.drawFlowingBox(QString(), report, y, 120, nextPage) + 10;
  // The signature moves to a fresh page only when it does not fit below the report and a whole
  // page can hold it; a signature taller than a page flows on from where it is.
  if (y + signatureHeight > out.pageHeight() - m + tolerance && signatureHeight <= out.pageHeight() - 2 * m) {
    nextPage();
    y = m;
  }
  out.drawFlowingBox(QStringLiteral("Assinatura"), signature, y, signatureRoom, nextPage);
}

// The title, the subtitle and the generation time are stacked and centred in the column right of
// the logo; a grey rule closes the header.
void AtendimentoExternoPDFDocumentView::drawHeader(ReportPainter &out) const {
  const qreal m = m_layout.margin;
  const qreal W = out.pageWidth() - 2 * m;
  const qreal y0 = m;
  drawLogo(out, QRectF(m, y0 + 2, logoWidth, logoHeight));

  const qreal x = m + logoWidth + 16;
  const qreal titleWidth = W - logoWidth - 16;
  out.drawText(QStringLiteral("Relatório de Atendimento"), m_layout.titleFont, reportcolors::label,
               QRectF(x, y0 + 6, titleWidth, 24), Qt::AlignHCenter);
  out.drawText(QStringLiteral("Tolva"), m_layout.subtitleFont, reportcolors::secondaryLabel,
               QRectF(x, y0 + 32, titleWidth, 14), Qt::AlignHCenter);
  out.drawText(QStringLiteral("Gerado em ") + reportDateTime(m_generatedAt), m_layout.smallFont,
               reportcolors::secondaryLabel, QRectF(x, y0 + 48, titleWidth, 14), Qt::AlignHCenter);

  QPainter &painter = out.painter();
  painter.setPen(QPen(reportcolors::grey(0.82), 0.8));
  painter.drawLine(QPointF(m, y0 + 66), QPointF(m + W, y0 + 66));
}

void AtendimentoExternoPDFDocumentView::drawLogo(ReportPainter &out, const QRectF &box) const {
  // With no logo, a light green rounded box with the "Varnel" name takes its place.
  if (m_logo.isNull()) {
    QColor tint = reportcolors::green;
    tint.setAlphaF(0.12f);
    out.fillRoundedRect(box, 8, tint);
    out.drawText(QStringLiteral("Varnel"), m_layout.sectionFont, reportcolors::green, box.adjusted(6, 20, -6, -20),
                 Qt::AlignHCenter);
    return;
  }
  // A non-null image with no pixels is skipped, which also keeps the scale below from dividing by
  // zero.
  if (m_logo.width() <= 0 || m_logo.height() <= 0)
    return;
  // Fit scaling that keeps the aspect ratio, centred in the box. Example: a 312×56 image in the
  // 156×56 box gives scale 0.5, drawn 156×28.
  const qreal scale = std::min(box.width() / m_logo.width(), box.height() / m_logo.height());
  QRectF target(0, 0, m_logo.width() * scale, m_logo.height() * scale);
  target.moveCenter(box.center());
  QPainter &painter = out.painter();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, m_logo);
}

void AtendimentoExternoPDFDocumentView::drawSectionTitle(ReportPainter &out, const QString &text, qreal &y) const {
  const qreal m = m_layout.margin;
  const qreal W = out.pageWidth() - 2 * m;
  // The band is drawn only while y is still on the page, but y always advances 26 (20 of band, 6
  // of gap).
  if (y < out.pageHeight()) {
    const QRectF band(m, y, W, 20);
    out.fillRoundedRect(band, 4, QColor::fromRgbF(0.91f, 0.95f, 0.91f));
    out.drawText(text, m_layout.sectionFont, reportcolors::label, band.adjusted(8, 4, -8, -4));
  }
  y += 26;
}

void AtendimentoExternoPDFDocumentView::drawFieldGrid(ReportPainter &out, const QList<Field> &fields, qreal &y) const {
  const qreal m = m_layout.margin;
  const qreal W = out.pageWidth() - 2 * m;
  // Two equal columns with a 12-point gap between them.
  const qreal column = (W - 12) / 2;
  // Value text height in the column less 16 of padding, plus 14 for a label when there is one and
  // 14 of padding, at least 42.
  const auto fieldHeight = [&](const Field &field) {
    return std::max<qreal>(42, out.bodyTextHeight(displayValue(field.value), column - 16) +
                                   (field.label.isEmpty() ? 0 : 14) + 14);
  };
  // Fields go in pairs; both boxes of a row take the taller height so they line up, and an odd
  // last field sits alone in the left column.
  for (qsizetype i = 0; i < fields.size(); i += 2) {
    const Field &first = fields.at(i);
    const Field *second = i + 1 < fields.size() ? &fields.at(i + 1) : nullptr;
    const qreal rowHeight = std::max(fieldHeight(first), second ? fieldHeight(*second) : 0);
    out.drawBox(first.label, first.value, QRectF(m, y, column, rowHeight));
    if (second)
      out.drawBox(second->label, second->value, QRectF(m + column + 12, y, column, rowHeight));
    y += rowHeight + 8;
  }
  // Adds 2 more points after the last row, 10 in all before the next section.
  y += 2;
}

} // namespace varnel
