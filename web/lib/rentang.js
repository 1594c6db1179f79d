// A date range chosen on a page: from the first day of this month to today until the
// user picks other dates.
import { S, bulanIni } from './data.js';

export function rentang(f) {
  if (!f.dari) f.dari = bulanIni() + '-01';
  if (!f.sampai) f.sampai = (S && S.hariIni) || '';
  return [f.dari, f.sampai];
}
