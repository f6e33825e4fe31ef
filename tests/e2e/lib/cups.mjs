// A private cupsd for tests: its own root in a temporary folder, one local
// socket, file-backed PDF printers. The system's own print service is never
// touched; programs reach this one through the CUPS_SERVER of `env`.
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { promisify } from 'node:util';
import { waitFor } from './editor.mjs';

const run = promisify(execFile);
const PDF_PPD = '/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd';

// The page log keeps what each job was sent with, one field per option, so a
// test can check what reached CUPS. Fields are separated by "|".
export const PAGE_LOG_FIELDS = [
  'job-id', 'printer', 'page', 'job-name', 'media', 'sides', 'copies', 'print-color-mode',
  'print-quality', 'orientation-requested', 'print-scaling', 'document-format',
];
const PAGE_LOG_FORMAT = '%j|%p|%P|%{job-name}|%{media}|%{sides}|%{copies}|%{print-color-mode}|'
  + '%{print-quality}|%{orientation-requested}|%{print-scaling}|%{document-format}';

function lpGroupId() {
  const line = fs.readFileSync('/etc/group', 'utf8').split('\n').find((l) => l.startsWith('lp:'));
  return line ? Number(line.split(':')[2]) : 7;
}

function canConnect(socket) {
  return new Promise((resolve) => {
    const c = net.connect(socket);
    c.on('connect', () => { c.destroy(); resolve(true); });
    c.on('error', () => resolve(false));
  });
}

export class Cupsd {
  static async start() {
    const cupsd = new Cupsd();
    try {
      await cupsd.#start();
    } catch (err) {
      await cupsd.stop();
      throw err;
    }
    return cupsd;
  }

  async #start() {
    // Short on purpose: the socket path must fit a Unix socket address.
    this.root = fs.mkdtempSync('/tmp/qv-cupsd-');
    const r = this.root;
    for (const d of ['spool/tmp', 'cache', 'state', 'log', 'run', 'out', 'ppd']) {
      fs.mkdirSync(path.join(r, d), { recursive: true });
    }
    // Filters run as lp and must reach the spool and the PPDs.
    fs.chmodSync(r, 0o755);
    const lp = lpGroupId();
    fs.chownSync(path.join(r, 'spool'), 0, lp);
    fs.chownSync(path.join(r, 'spool/tmp'), 0, lp);
    fs.chmodSync(path.join(r, 'spool'), 0o710);
    fs.chmodSync(path.join(r, 'spool/tmp'), 0o1770);
    this.socket = path.join(r, 'run/cups.sock');
    this.env = { ...process.env, CUPS_SERVER: this.socket };
    fs.writeFileSync(path.join(r, 'cups-files.conf'), [
      `ServerRoot ${r}`, `RequestRoot ${r}/spool`, `TempDir ${r}/spool/tmp`, `CacheDir ${r}/cache`,
      `StateDir ${r}/state`, `AccessLog ${r}/log/access_log`, `ErrorLog ${r}/log/error_log`,
      `PageLog ${r}/log/page_log`, `Printcap ${r}/printcap`, 'FileDevice Yes', 'User lp', 'Group lp',
      'SystemGroup root', '',
    ].join('\n'));
    const allowAll = ['Order allow,deny', 'Allow all'];
    fs.writeFileSync(path.join(r, 'cupsd.conf'), [
      `Listen ${this.socket}`, 'Browsing No', 'LogLevel info', `PageLogFormat ${PAGE_LOG_FORMAT}`,
      '<Location />', ...allowAll, '</Location>', '<Location /admin>', ...allowAll, '</Location>',
      '<Policy default>', '<Limit All>', ...allowAll, '</Limit>', '</Policy>', '',
    ].join('\n'));
    const log = fs.openSync(path.join(r, 'log/cupsd.out'), 'a');
    this.process = spawn('/usr/sbin/cupsd', ['-f', '-c', path.join(r, 'cupsd.conf'), '-s', path.join(r, 'cups-files.conf')], {
      stdio: ['ignore', log, log],
    });
    fs.closeSync(log);
    this.exited = new Promise((resolve) => this.process.on('exit', resolve));
    let gone = false;
    this.exited.then(() => { gone = true; });
    await waitFor(async () => {
      if (gone) throw new Error(`cupsd exited: ${this.errorLog()}`);
      return canConnect(this.socket);
    }, { what: `cupsd on ${this.socket}` });
  }

  errorLog() {
    const read = (f) => { try { return fs.readFileSync(path.join(this.root, 'log', f), 'utf8'); } catch { return ''; } };
    return read('cupsd.out') + read('error_log');
  }

  output(printer) {
    return path.join(this.root, 'out', `${printer}.pdf`);
  }

  // A PDF printer whose jobs land in output(name). Not accepting means it is
  // also stopped, as lpadmin leaves a queue it has not enabled.
  async addPrinter(name, { accepting = true, description, location } = {}) {
    const args = ['-p', name, '-v', `file://${this.output(name)}`, '-P', PDF_PPD];
    if (accepting) args.push('-E');
    if (description) args.push('-D', description);
    if (location) args.push('-L', location);
    await run('lpadmin', args, { env: this.env });
  }

  pageLog() {
    let text = '';
    try { text = fs.readFileSync(path.join(this.root, 'log/page_log'), 'utf8'); } catch { return []; }
    return text.split('\n').filter(Boolean).map((line) => {
      const values = line.split('|');
      return Object.fromEntries(PAGE_LOG_FIELDS.map((f, i) => [f, values[i]]));
    });
  }

  // Waits until CUPS lists the job as completed and its page-log line is
  // written; answers that line's fields by name.
  async waitForCompleted(jobId, { timeout = 20000 } = {}) {
    return waitFor(async () => {
      const { stdout } = await run('lpstat', ['-W', 'completed', '-o'], { env: this.env });
      if (!stdout.split('\n').some((l) => l.split(/\s+/)[0]?.endsWith(`-${jobId}`))) return null;
      return this.pageLog().find((e) => e['job-id'] === String(jobId) && e.page === 'total');
    }, { timeout, what: `print job ${jobId} to complete` });
  }

  // Stops cupsd by its process id and removes its folder.
  async stop() {
    if (this.process && this.process.exitCode === null && this.process.signalCode === null) {
      this.process.kill('SIGTERM');
      const stopped = await Promise.race([this.exited.then(() => true), new Promise((r) => setTimeout(r, 5000, false))]);
      if (!stopped) {
        this.process.kill('SIGKILL');
        await this.exited;
      }
    }
    if (this.root) fs.rmSync(this.root, { recursive: true, force: true });
  }
}
