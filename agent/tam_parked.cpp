// The main window parked off-screen while it is hidden, brought back.
#include "agent/tam.h"

void TAM::BringBackParked() {
  if (y() >= -4999 && x() >= -4999) return;
  if (_topmf < -4999 || _leftmf < -4999) {
    _leftmf = 330;
    _topmf = 114;
    _widthmf = 356;
    _heightmf = 700;
  }
  if (windowFlags() & Qt::WindowStaysOnTopHint) setWindowFlag(Qt::WindowStaysOnTopHint, false);
  setGeometry(_leftmf, _topmf, _widthmf, _heightmf);
}
