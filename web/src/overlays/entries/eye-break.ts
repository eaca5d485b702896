import '../fonts.css';
import '../base.css';
import '../pill.css';
import { mountEyeBreak } from '../eyeBreak';

mountEyeBreak();
