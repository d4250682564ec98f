/*
 * Cuts the text into grapheme clusters, then copies it run by run, so that no break mark lands
 * inside a combined emoji or between a letter and its accent.
 */
#include "common/breakable_text.h"

#include <QStringList>
#include <QTextBoundaryFinder>

QString breakable(const QString& text) {
    constexpr int kLongestUnbrokenRun = 40;
    QStringList clusters;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    for (int start = 0, end = graphemes.toNextBoundary(); end != -1;
         start = end, end = graphemes.toNextBoundary()) {
        clusters << text.mid(start, end - start);
    }
    QString result;
    for (int first = 0; first < clusters.size();) {
        int end = first;
        while (end < clusters.size() && !clusters[end].front().isSpace()) {
            ++end;
        }
        // Counted in clusters: a run of 40 stays as it is, one of 41 gets 40 marks, none after its
        // last cluster.
        const bool long_run = end - first > kLongestUnbrokenRun;
        for (int i = first; i < end; ++i) {
            result += clusters[i];
            if (long_run && i + 1 < end) {
                result += QChar(0x200B);
            }
        }
        if (end < clusters.size()) {
            result += clusters[end++];  // the blank after the run
        }
        first = end;
    }
    return result;
}
