#pragma once

class QCoreApplication;

// Loads Qt's own Brazilian Portuguese texts (the Yes / No of question boxes, the command-line
// parser's help) so that every word the user sees is in the system's language. Looks beside the
// program first (a deployed Windows install carries its "translations" folder), then in Qt's
// installed translations. A missing file leaves Qt's English texts.
void install_qt_translations(QCoreApplication& app);
