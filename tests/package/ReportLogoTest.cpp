// The program's report shows the bundled logo in its header instead of the
// green "Varnel" placeholder.

#include "PdfReader.h"

#include "reports/AtendimentoExternoPDFService.h"

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace varnel;

namespace {

TEST(ReportLogo, TheHeaderShowsTheBundledLogo) {
  ASSERT_FALSE(QImage(QStringLiteral(":/images/LogoRelatorio.png")).isNull());
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  AtendimentoExternoPDFPayload payload;
  payload.atendimento.id = QUuid::createUuid();
  const QString file = folder.filePath(QStringLiteral("report.pdf"));
  {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(AtendimentoExternoPDFService().render(payload, QDateTime::currentDateTime()));
  }
  PdfReader pdf(file);
  ASSERT_TRUE(pdf.isOpen());
  // The placeholder's text is gone from the logo box (28.35, 30.35, 156, 56).
  const QRectF logoBox(28.35, 30.35, 156, 56);
  for (const PdfWord &word : pdf.words(0))
    EXPECT_FALSE(logoBox.intersects(word.box)) << word.text.toStdString();
  // The icon's green tile is drawn there: the placeholder is only a light tint.
  const QImage page = pdf.render(0);
  int deepGreen = 0;
  for (int y = 31; y < 86; ++y)
    for (int x = 29; x < 184; ++x) {
      const QColor c = page.pixelColor(x, y);
      if (c.green() > 100 && c.red() < 90 && c.blue() < 120)
        ++deepGreen;
    }
  EXPECT_GT(deepGreen, 500);
}

} // namespace
