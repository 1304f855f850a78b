// The scanner's text export saved onto a named pipe: a pipe that no program
// reads, or whose reader goes away, ends the export at once with the box and
// the system's reason; the window never waits without end and the program
// goes on.
#include "common/savewhole.h"
#include "common/startup.h"
#include "common/utext.h"
#include "tests/scanner/queryfixture.h"
#include "tests/support/savepipe.h"
#include <QPushButton>
#include <QTest>

namespace {

using namespace pipetest;

class QueryExportPipe : public QueryWindow {};

TEST_F(QueryExportPipe, ExportOntoAPipeShowsTheBoxAtOnce)
{
    PrepareProcess();
    ASSERT_NO_FATAL_FAILURE(QueryLongDay(20));
    for (const TPipeCase &C : kCases) {
        SCOPED_TRACE(C.Name);
        const QString Name = Cwd.Path() + QStringLiteral("/%1.TXT").arg(QLatin1String(C.Name));
        TPipe Pipe(Name);
        ASSERT_TRUE(Pipe.Made());
        ASSERT_NO_FATAL_FAILURE(Pipe.Prepare(C.Reader));
        Boxes.Clear();
        Files.Queue(Name);
        EXPECT_TRUE(Pipe.AnswersWithin(5s, [&] {
            QTest::mouseClick(Child<QPushButton>("ExportToText"), Qt::LeftButton);
        })) << "the window waited for the pipe";
        ASSERT_EQ(Boxes.Texts().size(), 1);
        EXPECT_EQ(Boxes.Texts()[0], U("Ошибка записи в файл: ") + SystemReason(C.Errno));
        EXPECT_EQ(Boxes.Captions()[0], U("Ошибка"));
        // The result stays for another try.
        EXPECT_EQ(Shown(), QStringLiteral("ReportTS"));
        EXPECT_EQ(W->QueryResults().size(), 20u);
    }
}

} // namespace
