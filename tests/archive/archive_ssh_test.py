#!/usr/bin/env python3
"""scripts/rivavez-archive over two hosts, the local one and ssh to a private sshd on
127.0.0.1: killed twice midway, resumed, and compared output by output and line by line
with one rivavez-cli process over the same tree.

Usage: archive_ssh_test.py SOURCE_DIR BIN_DIR. Exits 77 (skipped) when sshd, ssh or
parallel is missing or sshd cannot run here. Everything it makes lives in one temporary
folder; its sshd and every process the runs left behind are ended by their ids, and the
folder removed, whatever happens."""
import ctypes, json, os, random, shutil, signal, socket, subprocess, sys, tempfile, time

SKIP = 77
SOURCE, BIN = sys.argv[1], sys.argv[2]
ARCHIVE = os.path.join(SOURCE, 'scripts', 'rivavez-archive')
CLI = os.path.join(BIN, 'rivavez-cli')
SSHD = '/usr/sbin/sshd'


def fail(msg):
    print('FAIL: ' + msg, file=sys.stderr)
    sys.exit(1)


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def descendants():
    """Processes whose parent is this one (orphans come here: we are a subreaper)."""
    me, found = os.getpid(), []
    for pid in os.listdir('/proc'):
        if pid.isdigit():
            try:
                with open('/proc/%s/stat' % pid) as f:
                    if int(f.read().rsplit(')', 1)[1].split()[1]) == me:
                        found.append(int(pid))
            except (OSError, IndexError, ValueError):
                pass
    return found


def end_strays(keep, wait):
    """Gives processes left by a killed run `wait` seconds to end, then kills them."""
    deadline = time.time() + wait
    while True:
        strays = [p for p in descendants() if p not in keep]
        for p in strays:
            try:
                os.waitpid(p, os.WNOHANG)
            except ChildProcessError:
                pass
        strays = [p for p in descendants() if p not in keep]
        if not strays:
            return
        if time.time() > deadline:
            for p in strays:
                try:
                    os.kill(p, signal.SIGKILL)
                    os.waitpid(p, 0)
                except (ProcessLookupError, ChildProcessError):
                    pass
            return
        time.sleep(0.2)


def make_tree(src):
    """A few hundred small documents: the same names in many folders, cp1251 and UTF-8
    text and RTF, and some Word documents that fail (no converter)."""
    rnd = random.Random(17)
    words = ['Привет,мир', 'кот  ,  собака', 'дом.Окно', 'Пример текста', 'абракадабрище', 'слово']
    n = 0
    for a in range(6):
        for b in range(5):
            folder = os.path.join(src, 'part %d' % a, 'box%d' % b)
            os.makedirs(folder)
            for k in range(10):
                text = '\n'.join(' '.join(rnd.choice(words) for _ in range(8)) for _ in range(5)) + '\n'
                name = 'doc%d.txt' % k  # the same names in every folder
                data = text.encode('cp1251') if k % 2 else text.encode('utf-8')
                if k == 9:
                    name = 'doc9.RTF'
                    data = b'{\\rtf1\\ansi\\ansicpg1251 ' + text.encode('cp1251').replace(b'\n', b'\\par ') + b'}'
                with open(os.path.join(folder, name), 'wb') as f:
                    f.write(data)
                n += 1
    for a in range(4):
        with open(os.path.join(src, 'part %d' % a, 'broken.docx'), 'wb') as f:
            f.write(b'PK\x03\x04 not really a document')
        n += 1
    return n


def files_under(root, skip):
    out = {}
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = [d for d in dirnames if d != skip]
        for name in filenames:
            path = os.path.join(dirpath, name)
            with open(path, 'rb') as f:
                out[os.path.relpath(path, root)] = f.read()
    return out


def report_lines(path, out_dir):
    """Report lines without their times, the output folder written as OUT."""
    lines = []
    for raw in open(path, encoding='utf-8'):
        rec = json.loads(raw)
        rec.pop('seconds', None)
        if rec.get('output'):
            rec['output'] = rec['output'].replace(out_dir, 'OUT', 1)
        lines.append(rec)
    return lines


def main():
    for tool in (SSHD, shutil.which('ssh'), shutil.which('ssh-keygen'), shutil.which('parallel')):
        if not tool or not os.access(tool, os.X_OK):
            print('skipped: sshd, ssh, ssh-keygen or parallel missing (scripts/install-deps)')
            return SKIP
    # Processes orphaned by a kill (a remote job whose ssh went away) come to this process,
    # so none escapes the clean-up.
    ctypes.CDLL(None, use_errno=True).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER
    tmp = tempfile.mkdtemp(prefix='rivavez-archive-test-')
    made_run_sshd = False
    sshd = None
    try:
        if not os.path.isdir('/run/sshd'):
            if os.geteuid() != 0:
                print('skipped: sshd needs /run/sshd, and only root may make it')
                return SKIP
            os.makedirs('/run/sshd', mode=0o755)
            made_run_sshd = True
        port = free_port()
        for key in ('host_key', 'id'):
            subprocess.run(['ssh-keygen', '-q', '-t', 'ed25519', '-N', '', '-f', os.path.join(tmp, key)],
                           check=True, timeout=30)
        shutil.copy(os.path.join(tmp, 'id.pub'), os.path.join(tmp, 'authorized_keys'))
        with open(os.path.join(tmp, 'sshd_config'), 'w') as f:
            f.write('\n'.join([
                'Port %d' % port, 'ListenAddress 127.0.0.1',
                'HostKey %s/host_key' % tmp, 'PidFile %s/sshd.pid' % tmp,
                'AuthorizedKeysFile %s/authorized_keys' % tmp,
                'PasswordAuthentication no', 'KbdInteractiveAuthentication no', 'UsePAM no',
                'StrictModes no', 'PermitRootLogin prohibit-password',
                'SetEnv RIVAVEZ_CONVERTER=', 'LogLevel ERROR', '']))
        with open(os.path.join(tmp, 'ssh_config'), 'w') as f:
            f.write('\n'.join([
                'Host rivavez-test', '  HostName 127.0.0.1', '  Port %d' % port,
                '  User %s' % __import__('pwd').getpwuid(os.geteuid()).pw_name,
                '  IdentityFile %s/id' % tmp, '  IdentitiesOnly yes', '  BatchMode yes',
                '  StrictHostKeyChecking no', '  UserKnownHostsFile %s/known_hosts' % tmp,
                '  ConnectTimeout 10', '  LogLevel ERROR', '']))
        sshd_log = open(os.path.join(tmp, 'sshd.log'), 'w')
        sshd = subprocess.Popen([SSHD, '-D', '-e', '-f', os.path.join(tmp, 'sshd_config')],
                                stdout=sshd_log, stderr=sshd_log, start_new_session=True)
        ssh = ['ssh', '-F', os.path.join(tmp, 'ssh_config'), 'rivavez-test']
        deadline = time.time() + 20
        while subprocess.run(ssh + ['true'], capture_output=True, timeout=30).returncode != 0:
            if sshd.poll() is not None or time.time() > deadline:
                print(open(os.path.join(tmp, 'sshd.log')).read(), file=sys.stderr)
                fail('the test sshd did not take the throw-away key')
            time.sleep(0.3)

        src = os.path.join(tmp, 'src')
        total = make_tree(src)
        env = dict(os.environ, RIVAVEZ_CONVERTER='')
        ref = os.path.join(tmp, 'ref')
        r = subprocess.run([CLI, '--recursive', '--out', ref, '--report', os.path.join(tmp, 'ref.jsonl'), src],
                           env=env, capture_output=True, timeout=300)
        if r.returncode != 1:
            fail('the single run should report the broken documents: %d %s' % (r.returncode, r.stderr[-500:]))

        out = os.path.join(tmp, 'out')
        with open(os.path.join(tmp, 'hosts'), 'w') as f:
            f.write('1/:\n1/%s\n' % ' '.join(ssh))
        archive = [ARCHIVE, src, out, '--hosts', os.path.join(tmp, 'hosts'), '--chunk', '15',
                   '--retries', '2', '--timeout', '120', '--cli', CLI]
        keep = {sshd.pid}
        # Two kills midway, at different points, then a run to the end.
        for stop_at in (total // 5, total // 2):
            log = open(os.path.join(tmp, 'archive-killed.log'), 'a')
            run = subprocess.Popen(archive, env=env, stdout=log, stderr=log, start_new_session=True)
            deadline = time.time() + 240
            while run.poll() is None and time.time() < deadline:
                done = sum(n.endswith('.rtf') for _, _, names in os.walk(out) for n in names)
                if done >= stop_at:
                    break
                time.sleep(0.05)
            if run.poll() is not None:
                fail('the archive ended before it could be killed (at %d of %d)' % (stop_at, total))
            os.killpg(run.pid, signal.SIGKILL)
            run.wait(timeout=30)
            end_strays(keep, wait=15)
        r = subprocess.run(archive, env=env, capture_output=True, timeout=600)
        if r.returncode != 1:
            fail('the resumed archive should end with status 1 (broken documents): %d\n%s'
                 % (r.returncode, r.stderr.decode(errors='replace')[-2000:]))
        end_strays(keep, wait=15)

        joblog = open(os.path.join(out, '.rivavez-archive', 'joblog')).read()
        if 'rivavez-test' not in joblog or '\t:\t' not in joblog:
            fail('both hosts should have run chunks:\n' + joblog)
        got = files_under(out, '.rivavez-archive')
        want = files_under(ref, None)
        if sorted(got) != sorted(want):
            fail('outputs differ: missing %s, extra %s' % (sorted(set(want) - set(got))[:5],
                                                             sorted(set(got) - set(want))[:5]))
        differing = [k for k in want if got[k] != want[k]]
        if differing:
            fail('outputs with other content: %s' % differing[:5])
        merged = report_lines(os.path.join(out, '.rivavez-archive', 'report.jsonl'), out)
        single = report_lines(os.path.join(tmp, 'ref.jsonl'), ref)
        if merged != single:
            for a, b in zip(merged, single):
                if a != b:
                    fail('reports differ first at\n  %s\n  %s' % (a, b))
            fail('reports differ in length: %d, %d' % (len(merged), len(single)))
        if single[-1]['failed'] != 4 or single[-1]['ok'] != total - 4:
            fail('unexpected summary %s' % single[-1])
        print('ok: %d documents, %d outputs, reports equal' % (total, len(got)))
        return 0
    finally:
        if sshd is not None:
            sshd.terminate()
            try:
                sshd.wait(timeout=10)
            except subprocess.TimeoutExpired:
                sshd.kill()
                sshd.wait()
        end_strays(set(), wait=5)
        shutil.rmtree(tmp, ignore_errors=True)
        if made_run_sshd:
            shutil.rmtree('/run/sshd', ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
