// The desktop toolkit's own lookup of a file's type, as its file dialogs and file managers make
// it: prints the type of each file named on the command line and its description, a tab
// between them, one file a line.
#include <QCoreApplication>
#include <QMimeDatabase>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QMimeDatabase database;
  for (int i = 1; i < argc; ++i) {
    QMimeType type = database.mimeTypeForFile(QString::fromLocal8Bit(argv[i]));
    std::printf("%s\t%s\n", type.name().toUtf8().constData(), type.comment().toUtf8().constData());
  }
  return 0;
}
