<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>Chart</name>
    <message>
        <source>電流[mA]</source>
        <translation>Current [mA]</translation>
    </message>
    <message>
        <source>電圧[V]</source>
        <translation>Voltage [V]</translation>
    </message>
    <message>
        <source>|電流|[mA]</source>
        <translation>|Current| [mA]</translation>
    </message>
</context>
<context>
    <name>ExactTable</name>
    <message>
        <source>計算できないパラメータ</source>
        <translation>START refuses these parameters</translation>
    </message>
    <message>
        <source>n ≦ 0 または Jo &lt; 0 (ダイオードが順方向に流れない)</source>
        <translation>n &lt;= 0 or Jo &lt; 0: the diode does not conduct forward</translation>
    </message>
    <message>
        <source>Jph·S ≦ 0 (発電する領域がない)</source>
        <translation>Jph*S &lt;= 0: no power quadrant</translation>
    </message>
    <message>
        <source>倍精度の範囲外</source>
        <translation>beyond the double range</translation>
    </message>
    <message>
        <source>8192 ビットの精度でも定まらない</source>
        <translation>not resolved even at 8,192 bits</translation>
    </message>
    <message>
        <source>反復が収束しない</source>
        <translation>the iteration did not converge</translation>
    </message>
    <message>
        <source>%1 (前回のSTARTの %2 から計算)</source>
        <translation>%1 (from the %2 of an earlier START)</translation>
    </message>
    <message>
        <source>見つからない</source>
        <translation>not found</translation>
    </message>
    <message>
        <source>エラー: %1</source>
        <translation>error: %1</translation>
    </message>
    <message>
        <source>未計算 (START がエラーで終了)</source>
        <translation>not reached (START ended with the error)</translation>
    </message>
    <message>
        <source>%1 / 欄の %2 は前回のSTARTの値</source>
        <translation>%1; the box&apos;s %2 is left from an earlier START</translation>
    </message>
    <message>
        <source>%1 / 欄の %2 はエラー前の値</source>
        <translation>%1; the box&apos;s %2 is from before the error</translation>
    </message>
    <message>
        <source>なし: %1</source>
        <translation>none: %1</translation>
    </message>
    <message>
        <source>START は計算しませんでした: %1</source>
        <translation>START computed nothing: %1</translation>
    </message>
    <message>
        <source>CLEAR で結果が消去されました。</source>
        <translation>CLEAR emptied the results.</translation>
    </message>
    <message>
        <source>START はエラーで終了: %1 (%2)</source>
        <translation>START ended with an error: %1 (%2)</translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos; は数値ではありません</source>
        <translation>%1: &apos;%2&apos; is not a number</translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos; は倍精度の範囲外 (浮動小数点数のオーバーフロー)</source>
        <translation>%1: &apos;%2&apos; is beyond the double range</translation>
    </message>
    <message>
        <source>Rs &lt; 0: Rs は 0 以上でなければなりません</source>
        <translation>Rs &lt; 0: Rs must be 0 or above</translation>
    </message>
    <message>
        <source>%1 ≦ 0: %1 は 0 より大きくなければなりません</source>
        <translation>%1 &lt;= 0: %1 must be above 0</translation>
    </message>
    <message>
        <source>スキャンが最初の電流から進めないか、掃引がステップ数の上限を超える</source>
        <translation>the scan cannot advance from its first current, or the sweep would step beyond its limit</translation>
    </message>
    <message>
        <source>I0 = Jo·S の計算で</source>
        <translation>at I0 = Jo*S</translation>
    </message>
    <message>
        <source>最初のスキャン電流 Istart の計算で</source>
        <translation>at the first scan current Istart</translation>
    </message>
    <message>
        <source>%1 の計算で</source>
        <translation>at %1</translation>
    </message>
    <message>
        <source>スキャンで</source>
        <translation>in the scan</translation>
    </message>
    <message>
        <source>スキャン V = %1 V で</source>
        <translation>in the scan at V = %1 V</translation>
    </message>
    <message>
        <source>(スキャンにない)</source>
        <translation>(not scanned)</translation>
    </message>
    <message>
        <source>η</source>
        <translation>Eta</translation>
    </message>
    <message>
        <source>%1 弦</source>
        <translation>%1 chord</translation>
    </message>
    <message>
        <source>なし: スキャンが弦を引いていない</source>
        <translation>none: the scan drew no chord</translation>
    </message>
    <message>
        <source>%1 傾き</source>
        <translation>%1 slope</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>%1 V = %2 と %3 V</source>
        <translation>%1 V = %2 and %3 V</translation>
    </message>
    <message>
        <source>弦はリストの 2 点を通る: %1</source>
        <translation>chords through the listed points: %1</translation>
    </message>
    <message>
        <source>特性値</source>
        <translation>figure</translation>
    </message>
    <message>
        <source>単位</source>
        <translation>unit</translation>
    </message>
    <message>
        <source>スキャン</source>
        <translation>scan</translation>
    </message>
    <message>
        <source>厳密解</source>
        <translation>exact</translation>
    </message>
    <message>
        <source>差 (スキャン − 厳密解)</source>
        <translation>scan - exact</translation>
    </message>
    <message>
        <source>相対差</source>
        <translation>relative</translation>
    </message>
</context>
<context>
    <name>FitWindow</name>
    <message>
        <source>固定</source>
        <translation>fixed</translation>
    </message>
    <message>
        <source>プロファイル</source>
        <translation>profile</translation>
    </message>
    <message>
        <source>線形</source>
        <translation>linear</translation>
    </message>
    <message>
        <source>電流の符号: %1%2</source>
        <translation>Current sign: %1%2</translation>
    </message>
    <message>
        <source>負荷の向き (光の下で負、Velkid と同じ)</source>
        <translation>load convention (negative under light, as in Velkid)</translation>
    </message>
    <message>
        <source>発電の向き (短絡で正、向きを変えて読み込み)</source>
        <translation>generator convention (positive at short circuit, read with the sign reversed)</translation>
    </message>
    <message>
        <source>、データから判定</source>
        <translation>, detected from the data</translation>
    </message>
    <message>
        <source>、指定どおり</source>
        <translation>, as specified</translation>
    </message>
    <message>
        <source>フィッティングの条件が正しくありません。</source>
        <translation>The fit settings are not valid.</translation>
    </message>
    <message>
        <source>測定点が少なすぎて、フィッティングできません。</source>
        <translation>Too few measured points to fit.</translation>
    </message>
    <message>
        <source>フィッティングが収束しませんでした。結果はありません。</source>
        <translation>The fit did not converge. No result.</translation>
    </message>
    <message>
        <source>このデータからはパラメータを決められません。結果はありません。</source>
        <translation>These data do not determine the parameters. No result.</translation>
    </message>
    <message>
        <source>フィッティングを中止しました。</source>
        <translation>The fit was cancelled.</translation>
    </message>
    <message>
        <source>ファイル: %1</source>
        <translation>File: %1</translation>
    </message>
    <message>
        <source>%1 行目</source>
        <translation>Line %1</translation>
    </message>
    <message>
        <source>測定データを読み込めません。何も変更していません。</source>
        <translation>Cannot read the measured data. Nothing has been changed.</translation>
    </message>
    <message>
        <source>フィッティングには %1 の値 (正の数) が必要です。</source>
        <translation>The fit needs a positive value of %1.</translation>
    </message>
    <message>
        <source>%1 = &quot;%2&quot; は使えません。</source>
        <translation>%1 = &quot;%2&quot; cannot be used.</translation>
    </message>
    <message>
        <source>フィッティング結果</source>
        <translation>Fit Result</translation>
    </message>
    <message>
        <source>パラメータ欄に入れる</source>
        <translation>Use as Parameters</translation>
    </message>
    <message>
        <source>フィッティング中です…</source>
        <translation>Fitting…</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>決まらない</source>
        <translation>undetermined</translation>
    </message>
    <message>
        <source>・片側</source>
        <translation>, one-sided</translation>
    </message>
    <message>
        <source>・境界 (0) 上</source>
        <translation>, on the bound (0)</translation>
    </message>
    <message>
        <source>・データから決まらない</source>
        <translation>, not determined by the data</translation>
    </message>
    <message>
        <source>残差の雑音: 掃引に沿って相関あり (1 次の自己相関 %1、AR(1) 係数 %2)</source>
        <translation>Residual noise: correlated along the sweep (lag-1 autocorrelation %1, AR(1) coefficient %2)</translation>
    </message>
    <message>
        <source>残差の雑音: 独立 (1 次の自己相関 %1)</source>
        <translation>Residual noise: independent (lag-1 autocorrelation %1)</translation>
    </message>
    <message>
        <source>、ばらつきは電流と傾き (電圧の誤差) とともに増加</source>
        <translation>, spread grows with the current and the slope (voltage error)</translation>
    </message>
    <message>
        <source>、ばらつきは電流 とともに増加</source>
        <translation>, spread grows with the current</translation>
    </message>
    <message>
        <source>、ばらつきは傾き (電圧の誤差) とともに増加</source>
        <translation>, spread grows with the slope (voltage error)</translation>
    </message>
    <message>
        <source>、ばらつきは一定</source>
        <translation>, constant spread</translation>
    </message>
    <message>
        <source>、外れ値 %1 点を除外</source>
        <translation>, outliers left out: %1</translation>
    </message>
    <message>
        <source>最小二乗法</source>
        <translation>least squares</translation>
    </message>
    <message>
        <source>重み付き最小二乗法 (有効分散)</source>
        <translation>weighted least squares (effective variance)</translation>
    </message>
    <message>
        <source>AR(1) 一般化最小二乗法</source>
        <translation>AR(1) generalized least squares</translation>
    </message>
    <message>
        <source>重み付き AR(1) 一般化最小二乗法</source>
        <translation>weighted AR(1) generalized least squares</translation>
    </message>
    <message>
        <source>区間の求め方: %1</source>
        <translation>Intervals by: %1</translation>
    </message>
    <message>
        <source>面積 S は正の数でなければなりません</source>
        <translation>The area S must be positive</translation>
    </message>
    <message>
        <source>温度 T は正の数でなければなりません</source>
        <translation>The temperature T must be positive</translation>
    </message>
    <message>
        <source>固定する %1 の値は数でなければなりません</source>
        <translation>A held %1 must be a number</translation>
    </message>
    <message>
        <source>固定する %1 の値は 0 以上でなければなりません</source>
        <translation>A held %1 must be 0 or above</translation>
    </message>
    <message>
        <source>固定する %1 の値は 0 より大きくなければなりません</source>
        <translation>A held %1 must be above 0</translation>
    </message>
    <message>
        <source>すべてのパラメータが固定されています</source>
        <translation>Every parameter is held fixed</translation>
    </message>
    <message>
        <source>すべての電圧が同じです</source>
        <translation>All voltages are equal</translation>
    </message>
    <message>
        <source>%1 点に対してパラメータが %2 個あります。少なくとも %3 点が必要です</source>
        <translation>%1 points for %2 parameters. At least %3 points are needed</translation>
    </message>
    <message>
        <source>測定電流がすべて 0 です</source>
        <translation>Every measured current is 0</translation>
    </message>
    <message>
        <source>測定点にダイオードの特性が見えません。開放電圧まで測定するか、Jo と n を固定してください</source>
        <translation>The measured points show no diode behaviour. Measure up to the open-circuit voltage, or hold Jo and n fixed</translation>
    </message>
    <message>
        <source>最小二乗法が収束しませんでした。分かっているパラメータ (n、良いセルなら Rsh) を固定するか、より広い範囲を測定してください</source>
        <translation>The least-squares fit did not converge. Hold the parameters you know (n, and Rsh for a good cell) fixed, or measure over a wider range</translation>
    </message>
    <message>
        <source>解の位置でモデルの曲線がありません。分かっているパラメータを固定してください</source>
        <translation>The model has no curve at the solution. Hold the parameters you know fixed</translation>
    </message>
    <message>
        <source>中止しました</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>RMS 残差 %1 mA、%2 点、反復 %3 回</source>
        <translation>RMS residual %1 mA, %2 points, %3 iterations</translation>
    </message>
    <message>
        <source>、雑音の分散の %1 % がドリフト</source>
        <translation>, drift %1 % of the noise variance</translation>
    </message>
</context>
<context>
    <name>MeasuredProblem</name>
    <message>
        <source>ファイルを開けません (%1)</source>
        <translation>Cannot open the file (%1)</translation>
    </message>
    <message>
        <source>ファイルを読めません (%1)</source>
        <translation>Cannot read the file (%1)</translation>
    </message>
    <message>
        <source>%1 ミリ秒待ってもデータが来ません。最後まで読めるファイルではありません</source>
        <translation>No data arrived for %1 ms. This file cannot be read to its end</translation>
    </message>
    <message>
        <source>%1 MiB を超えています。測定データはそこまでです</source>
        <translation>Larger than %1 MiB. Measured data are never that large</translation>
    </message>
    <message>
        <source>%1 バイトを超える行があります</source>
        <translation>A line is longer than %1 bytes</translation>
    </message>
    <message>
        <source>%1 列目の &quot;%2&quot; は数ではありません</source>
        <translation>&quot;%2&quot; in column %1 is not a number</translation>
    </message>
    <message>
        <source>%1 列目の &quot;%2&quot; は NaN か無限大です</source>
        <translation>&quot;%2&quot; in column %1 is NaN or infinity</translation>
    </message>
    <message>
        <source>%1 列目の &quot;%2&quot; は倍精度の範囲を超えています</source>
        <translation>&quot;%2&quot; in column %1 is beyond the double range</translation>
    </message>
    <message>
        <source>列 &quot;%1&quot; の単位がわかりません。使える単位は V, mV; A, mA, uA; A/cm2, mA/cm2 です (m はミリ、M はメガ)</source>
        <translation>Unknown unit in column &quot;%1&quot;. The units are V, mV; A, mA, uA; A/cm2, mA/cm2 (m is milli, M is mega)</translation>
    </message>
    <message>
        <source>%1 列必要なところ %2 列しかありません</source>
        <translation>%1 columns are needed, only %2 found</translation>
    </message>
    <message>
        <source>%1 行目は Velkid のリストの形 (電流は mA) ですが、この行は違います。mA か A かわかりません。単位を書いた見出し (例: V [V],I [mA]) を付けてください</source>
        <translation>Line %1 has the form of a Velkid listing (current in mA), but this line does not, so the current may be in mA or in A. Add a header with the units (for example V [V],I [mA])</translation>
    </message>
    <message>
        <source>点が %1 を超えています</source>
        <translation>More than %1 points</translation>
    </message>
    <message>
        <source>点が %1 個です。少なくとも %2 個必要です</source>
        <translation>%1 points; at least %2 are needed</translation>
    </message>
    <message>
        <source>通常のファイルではありません (フォルダ、名前付きパイプ、デバイスは読めません)</source>
        <translation>Not a regular file (folders, named pipes and devices cannot be read)</translation>
    </message>
    <message>
        <source>読み込みを中止しました</source>
        <translation>Reading was cancelled</translation>
    </message>
    <message>
        <source>0 のバイトを含んでいます。UTF-8 または UTF-16 のテキストではありません</source>
        <translation>Contains zero bytes: not UTF-8 or UTF-16 text</translation>
    </message>
    <message>
        <source>UTF-16 のテキストとして正しくありません (奇数の長さ、または対のないサロゲート)</source>
        <translation>Not valid UTF-16 text (odd length or an unpaired surrogate)</translation>
    </message>
    <message>
        <source>velkid-cli batch の出力は点の数であって点ではありません。リストを保存して、それを読んでください</source>
        <translation>The output of velkid-cli batch holds counts of points, not points. Save the listing and open that</translation>
    </message>
    <message>
        <source>単位を換算すると倍精度の範囲を超える値があります</source>
        <translation>A value goes beyond the double range when converted to its unit</translation>
    </message>
    <message>
        <source>列が 1 つしかありません。電圧と電流の 2 列が必要です</source>
        <translation>Only one column. A voltage column and a current column are needed</translation>
    </message>
    <message>
        <source>見出しに電圧の列 (V または Voltage) がありません</source>
        <translation>The header has no voltage column (V or Voltage)</translation>
    </message>
    <message>
        <source>見出しに電流の列 (I, Current または J) がありません</source>
        <translation>The header has no current column (I, Current or J)</translation>
    </message>
    <message>
        <source>すべての電圧が同じです。2 つ以上の電圧が必要です</source>
        <translation>All voltages are equal. At least two different voltages are needed</translation>
    </message>
    <message>
        <source>有限の数でない値があります</source>
        <translation>A value is not a finite number</translation>
    </message>
    <message>
        <source>ファイルを読めません</source>
        <translation>Cannot read the file</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>&apos;%s&apos; は浮動小数点数ではありません</source>
        <translation>&apos;%s&apos; is not a valid floating point value</translation>
    </message>
    <message>
        <source>浮動小数点数のオーバーフロー</source>
        <translation>Floating point overflow</translation>
    </message>
    <message>
        <source>0 による浮動小数点数除算</source>
        <translation>Floating point division by zero</translation>
    </message>
    <message>
        <source>不正な浮動小数点数演算命令</source>
        <translation>Invalid floating point operation</translation>
    </message>
    <message>
        <source>計算できません。パラメータを設定し直して下さい。</source>
        <translation>Cannot compute with these parameters. Please change them.</translation>
    </message>
    <message>
        <source>ファイル %s を作成できません</source>
        <translation>Cannot create file %s</translation>
    </message>
    <message>
        <source>ストリームへの書き込みエラー</source>
        <translation>Stream write error</translation>
    </message>
    <message>
        <source>%s 形式の画像は保存できません. 保存できる形式は png, jpg, svg などです</source>
        <translation>%s images cannot be saved. Formats that can be saved include png, jpg and svg</translation>
    </message>
    <message>
        <source>書式文字列が長すぎます</source>
        <translation>Format string too long</translation>
    </message>
</context>
<context>
    <name>QLineEdit</name>
    <message>
        <source>&amp;Undo</source>
        <translation>&amp;Undo</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>&amp;Redo</translation>
    </message>
    <message>
        <source>Cu&amp;t</source>
        <translation>Cu&amp;t</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>&amp;Paste</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Select All</translation>
    </message>
</context>
<context>
    <name>Window</name>
    <message>
        <source>太陽電池のI-V特性</source>
        <translation>Solar Cell I-V</translation>
    </message>
    <message>
        <source>バージョン情報</source>
        <translation>About</translation>
    </message>
</context>
<context>
    <name>velkid::ExactComparisonWindow</name>
    <message>
        <source>厳密解との比較</source>
        <translation>Comparison with the Exact Solution</translation>
    </message>
    <message>
        <source>厳密解: 同じ単一ダイオードモデル (q = %1, k = %2) を Lambert W 関数とニュートン法で解いた値 (有効数字 15 桁)。差 = スキャン − 厳密解。</source>
        <translation>Exact solution: the same single-diode model (q = %1, k = %2) solved with the Lambert W function and Newton&apos;s method (15 significant digits). Difference = scan − exact.</translation>
    </message>
    <message>
        <source>厳密解の曲線をグラフに重ねて表示する (青の破線)</source>
        <translation>Overlay the exact curve on the chart (dashed blue)</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>START がまだ押されていません。</source>
        <translation>START has not been pressed yet.</translation>
    </message>
    <message>
        <source>パラメータが読めなかったため、厳密解もありません。</source>
        <translation>The parameters could not be read, so there is no exact solution.</translation>
    </message>
</context>
<context>
    <name>velkid::FitOptionsDialog</name>
    <message>
        <source>フィッティングの条件</source>
        <translation>Fit Conditions</translation>
    </message>
    <message>
        <source>値に固定するパラメータ (ほかはフィッティングで求めます):</source>
        <translation>Parameters held at a value (the others are fitted):</translation>
    </message>
    <message>
        <source>%1 を固定</source>
        <translation>Hold %1</translation>
    </message>
    <message>
        <source>電流の符号の向き:</source>
        <translation>Sign convention of the current:</translation>
    </message>
    <message>
        <source>データから判定</source>
        <translation>Detect from the data</translation>
    </message>
    <message>
        <source>負荷の向き (光の下で 0 V の電流が負)</source>
        <translation>Load (current at 0 V negative under light)</translation>
    </message>
    <message>
        <source>発電の向き (光の下で 0 V の電流が正)</source>
        <translation>Generator (current at 0 V positive under light)</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>S = %1 cm²、T = %2 K (パラメータ欄の値を使います)</source>
        <translation>S = %1 cm², T = %2 K (taken from the parameter fields)</translation>
    </message>
    <message>
        <source>%1 の値 &quot;%2&quot; は使えません (Jph は数値、Rs は 0 以上、ほかは 0 より大きい数値)。</source>
        <translation>The value &quot;%2&quot; of %1 cannot be used (Jph a number, Rs at least 0, the others above 0).</translation>
    </message>
</context>
<context>
    <name>velkid::FitResultDialog</name>
    <message>
        <source>パラメータ</source>
        <translation>Parameter</translation>
    </message>
    <message>
        <source>値</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>標準誤差</source>
        <translation>Std. error</translation>
    </message>
    <message>
        <source>95 % 区間</source>
        <translation>95 % interval</translation>
    </message>
    <message>
        <source>区間</source>
        <translation>Method</translation>
    </message>
    <message>
        <source>単位</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>特性値</source>
        <translation>Figure</translation>
    </message>
    <message>
        <source>測定データ</source>
        <translation>Measured</translation>
    </message>
    <message>
        <source>モデル</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>特性値 (測定データとフィットしたモデル)</source>
        <translation>Figures (measured data and fitted model)</translation>
    </message>
    <message>
        <source>パラメータ (S と T は固定)</source>
        <translation>Parameters (S and T held fixed)</translation>
    </message>
    <message>
        <source>推定値の相関</source>
        <translation>Correlation of the estimates</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>測定データ: %1</source>
        <translation>Measured data: %1</translation>
    </message>
    <message>
        <source>S = %1 cm²、T = %2 K (パラメータ欄の値、固定)</source>
        <translation>S = %1 cm², T = %2 K (from the parameter fields, held)</translation>
    </message>
    <message>
        <source>コピー</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>モデルの値はパラメータから厳密に求めた値です。同じパラメータで START を押すと、電圧を刻みながら走査した値が出るため、刻みの分だけ異なります (解析 &gt; 厳密解との比較 で差を確認できます)。</source>
        <translation>The model&apos;s figures are exact, from the parameters. START with the same parameters scans the voltage in steps, so its figures differ by up to a step (see Analysis &gt; Comparison with the exact solution).</translation>
    </message>
    <message>
        <source>結果を保存...</source>
        <translation>Save Result...</translation>
    </message>
    <message>
        <source>測定の標準誤差</source>
        <translation>Measured std. error</translation>
    </message>
    <message>
        <source>残差 (測定 − モデル、mA) と電圧 (V)</source>
        <translation>Residuals (measured − model, mA) against the voltage (V)</translation>
    </message>
    <message>
        <source>%1 個のファイルを一組のパラメータでフィット</source>
        <translation>%1 files fitted together with one set of parameters</translation>
    </message>
    <message>
        <source>%1 個のファイルをファイルごとの Jph でフィット</source>
        <translation>%1 files fitted together, a Jph for each file</translation>
    </message>
    <message>
        <source>測定データ %1: %2</source>
        <translation>Measured data %1: %2</translation>
    </message>
    <message>
        <source>点の色はファイルごと (測定データの番号順に緑、青、橙、紫…)</source>
        <translation>Each file has its colour (in the order of the measured data: green, blue, orange, purple…)</translation>
    </message>
    <message>
        <source>赤い × は外れ値 (フィットから除外した点)</source>
        <translation>A red × is an outlier (a point left out of the fit)</translation>
    </message>
</context>
<context>
    <name>velkid::PictureSizeDialog</name>
    <message>
        <source>画像の大きさ</source>
        <translation>Picture Size</translation>
    </message>
    <message>
        <source>幅 (ピクセル):</source>
        <translation>Width (pixels):</translation>
    </message>
    <message>
        <source>高さ (ピクセル):</source>
        <translation>Height (pixels):</translation>
    </message>
    <message>
        <source>拡大率:</source>
        <translation>Scale:</translation>
    </message>
    <message>
        <source>解像度 (dpi):</source>
        <translation>Resolution (dpi):</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>SVG の図: %1 × %2 (拡大率と解像度は使いません)</source>
        <translation>SVG drawing: %1 × %2 (scale and resolution not used)</translation>
    </message>
    <message>
        <source>画像: %1 × %2 ピクセル、%3 dpi</source>
        <translation>Picture: %1 × %2 pixels, %3 dpi</translation>
    </message>
    <message>
        <source>画像: %1 × %2 ピクセル。大きすぎます (各辺 %3 ピクセルまで)</source>
        <translation>Picture: %1 × %2 pixels. Too large (at most %3 pixels a side)</translation>
    </message>
</context>
<context>
    <name>velkid::TForm1</name>
    <message>
        <source>ソースファイル(*.cpp;*.c;*.h)|*.cpp;*.c;*.h|テキストファイル(*.txt)|*.txt</source>
        <translation>Source files(*.cpp;*.c;*.h)|*.cpp;*.c;*.h|Text files(*.txt)|*.txt</translation>
    </message>
    <message>
        <source>PNG 画像(*.png)|*.png|SVG 画像(*.svg)|*.svg|JPEG 画像(*.jpg;*.jpeg)|*.jpg;*.jpeg</source>
        <translation>PNG image(*.png)|*.png|SVG image(*.svg)|*.svg|JPEG image(*.jpg;*.jpeg)|*.jpg;*.jpeg</translation>
    </message>
    <message>
        <source>ｎ  =</source>
        <translation>n  =</translation>
    </message>
    <message>
        <source>ファイル(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>測定データを開く(&amp;O)...</source>
        <translation>&amp;Open Measured Data...</translation>
    </message>
    <message>
        <source>名前を付けて保存(&amp;A)</source>
        <translation>Save &amp;As</translation>
    </message>
    <message>
        <source>グラフを画像で保存(&amp;I)...</source>
        <translation>Save Chart as &amp;Image...</translation>
    </message>
    <message>
        <source>終了(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>解析(&amp;A)</source>
        <translation>&amp;Analysis</translation>
    </message>
    <message>
        <source>厳密解との比較(&amp;R)...</source>
        <translation>Compare with &amp;Exact Solution...</translation>
    </message>
    <message>
        <source>言語 Language(&amp;L)</source>
        <translation>&amp;Language</translation>
    </message>
    <message>
        <source>ヘルプ(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>パラメータ</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>結果</source>
        <translation>Results</translation>
    </message>
    <message>
        <source>測定: %1 (%2 点)</source>
        <translation>Measured: %1 (%2 points)</translation>
    </message>
    <message>
        <source>フィッティングの条件(&amp;C)...</source>
        <translation>Fit &amp;Conditions...</translation>
    </message>
    <message>
        <source>データに合わせた軸(&amp;F)</source>
        <translation>Axes &amp;Fitted to the Data</translation>
    </message>
    <message>
        <source>測定: %1 (%2 / %3 点)</source>
        <translation>Measured: %1 (%2 / %3 points)</translation>
    </message>
    <message>
        <source>JSON ファイル(*.json)|*.json|CSV ファイル(*.csv)|*.csv</source>
        <translation>JSON file(*.json)|*.json|CSV file(*.csv)|*.csv</translation>
    </message>
    <message>
        <source>フィッティング結果を表示(&amp;S)</source>
        <translation>&amp;Show Fit Result</translation>
    </message>
    <message>
        <source>複数の測定データを同時にフィット(&amp;M)</source>
        <translation>Fit Several Measured Files &amp;Together</translation>
    </message>
    <message>
        <source>同じパラメータで (繰り返しの掃引)(&amp;S)...</source>
        <translation>With the &amp;Same Parameters (Repeated Sweeps)...</translation>
    </message>
    <message>
        <source>ファイルごとの Jph で (光の強さ違い)(&amp;L)...</source>
        <translation>With a &amp;Jph for Each File (Light Levels)...</translation>
    </message>
    <message>
        <source>%1 ファイル</source>
        <translation>%1 files</translation>
    </message>
    <message>
        <source>電流の対数軸(&amp;L)</source>
        <translation>&amp;Logarithmic Current Axis</translation>
    </message>
</context>
<context>
    <name>velkid::WindowDialogs</name>
    <message>
        <source>フォルダー</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>測定データを開く</source>
        <translation>Open Measured Data</translation>
    </message>
    <message>
        <source>測定データ (*.csv *.tsv *.txt *.dat)</source>
        <translation>Measured data (*.csv *.tsv *.txt *.dat)</translation>
    </message>
    <message>
        <source>すべてのファイル (*)</source>
        <translation>All files (*)</translation>
    </message>
</context>
</TS>
