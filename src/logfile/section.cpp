#include "zelk/logfile.h"

#include "logfile/decimal.h"
#include "logfile/line_builder.h"
#include "platform/platform.h"

namespace {

// A zero in front of one-digit values from lowest to 9; anything else, the
// calendar's impossible values included, in plain decimal.
TStr twoDigitPiece(int value, int lowest)
{
    if (value >= lowest && value <= 9) return TStr("%1%2").arg(0, 0, 10, ' ').arg(value, 0, 10, ' ');
    return zelk::detail::decimalText(value);
}

}  // namespace

void ZelkDelimitedFile::updateCurrentSection(bool withMilliseconds)
{
    mProcessID = zelk::detail::decimalText(zelk::platform::currentProcessId());
    const zelk::platform::LocalClock now = zelk::platform::readLocalClock();
    mDate = formatDate(now.year, now.month, now.day);
    mTime = withMilliseconds ? formatTimeWMilliSecs(now.hour, now.minute, now.second, now.millisecond)
                             : formatTime(now.hour, now.minute, now.second);
    // Every key/value line starts with this header and a tab: joined once here.
    mKeyValueHeader.clear();
    zelk::detail::LineBuilder header(mKeyValueHeader, 0);
    header.add(mDate.toStringView());
    header.add(*kSpace);
    header.add(mTime.toStringView());
    header.add(*kSpace);
    header.add(mProcessID.toStringView());
    header.escape();
    mKeyValueHeader.resize(header.size());
    mKeyValueHeader += '\t';
}

TStr ZelkDelimitedFile::getCurrentSection(const TStr& separator) const
{
    return formatSection(mDate, mTime, mProcessID, separator);
}

TStr ZelkDelimitedFile::formatSection(const TStr& date, const TStr& time, const TStr& processId,
                                      const TStr& separator) const
{
    if (date.isEmpty() || time.isEmpty() || processId.isEmpty()) return TStr();
    // Appending to one text makes one buffer instead of a temporary per step;
    // the header is written for every line.
    TStr header = date + separator;
    header += time;
    header += separator;
    header += processId;
    return header;
}

TStr ZelkDelimitedFile::formatKey(const TStr&, const TStr&, const TStr&) const { return TStr(); }

TStr ZelkDelimitedFile::formatDate(int year, int month, int day)
{
    return TStr("%1/%2/%3")
        .arg(year, 0, 10, ' ')
        .arg(twoDigitPiece(month, 1), 0, ' ')
        .arg(twoDigitPiece(day, 1), 0, ' ');
}

TStr ZelkDelimitedFile::formatTime(int hour, int minute, int second)
{
    return TStr("%1:%2:%3")
        .arg(twoDigitPiece(hour, 0), 0, ' ')
        .arg(twoDigitPiece(minute, 0), 0, ' ')
        .arg(twoDigitPiece(second, 0), 0, ' ');
}

TStr ZelkDelimitedFile::formatTimeWMilliSecs(int hour, int minute, int second, int milliseconds)
{
    // Milliseconds are never widened: 7 stays 7. A negative value leaves the
    // piece empty.
    const TStr millisecondPiece = milliseconds >= 0 ? zelk::detail::decimalText(milliseconds) : TStr();
    return TStr("%1:%2:%3:%4")
        .arg(twoDigitPiece(hour, 0), 0, ' ')
        .arg(twoDigitPiece(minute, 0), 0, ' ')
        .arg(twoDigitPiece(second, 0), 0, ' ')
        .arg(millisecondPiece, 0, ' ');
}
