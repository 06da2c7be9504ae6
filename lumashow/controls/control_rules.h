// Small rules of the owner-drawn controls that need no window: where on the
// seek bar's track a click lands, and how the playlist's now-playing row
// moves when rows are inserted or deleted around it.
#pragma once

// The track bar position under x (client pixels) on a horizontal track bar
// whose channel spans channelLeft..channelRight and whose thumb is
// thumbWidth pixels wide: the thumb's centre travels from channelLeft +
// thumbWidth / 2 (rangeMin) to channelRight - thumbWidth / 2 (rangeMax), as
// the common control places it. Rounded to the nearest position and kept
// within the range.
int SliderPositionAt(int x, int channelLeft, int channelRight, int thumbWidth, int rangeMin, int rangeMax);

// The now-playing row (-1: none) after row `deleted` was taken out of the
// list: the same movie, one row up when the deleted row was above it, none
// when it was the row itself.
int RowAfterDelete(int nowPlaying, int deleted);
// The now-playing row after a row was inserted at `inserted`.
int RowAfterInsert(int nowPlaying, int inserted);
