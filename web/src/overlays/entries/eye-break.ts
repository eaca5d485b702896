import '../fonts.css';
import '../pill.css';
import { mountEyeBreak } from '../eyeBreak';

mountEyeBreak();
