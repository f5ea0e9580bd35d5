// Compiled only by the media.*.ReachesNoQtHeader tests, with the flags of one library below the
// media device: it must fail for want of the header, since those libraries stay free of Qt.
#include <QObject>
