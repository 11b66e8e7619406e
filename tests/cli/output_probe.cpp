// Writes records to standard output through aeroluxctl's output, with a line on standard error
// between them, until standard output fails: for a file that fills up with both streams in it.

#include "output.h"
#include "standard_streams.h"

int main() {
  using namespace aerolux::cli;
  prepareStandardStreams();
  const QByteArray record = QByteArray(99, 'r') + '\n';
  for (int i = 0; i < 20; ++i) output::write(record);
  output::note(QStringLiteral("a line on standard error"));
  for (int i = 0; i < 1000 && output::write(record); ++i) {
  }
  return output::failed() ? 0 : 1;
}
